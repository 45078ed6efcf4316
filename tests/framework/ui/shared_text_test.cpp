// Texts held by many controls at once: equal texts share one copy while
// anyone holds them, the copy goes with its last holder, and a text made
// again after that is a fresh, whole copy.

#include "framework/ui/shared_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/ui/control.h"
#include "framework/ui/image.h"

namespace {

using ui::SharedText;

const std::wstring kPath = L"/home/agent/.orvanta/heads/20001/张小明-round-head-picture.png";

TEST(SharedTextTest, EqualTextsShareOneCopyUntilTheLastHolderGoes) {
  const std::size_t before = SharedText::LiveCount();
  auto first = std::make_unique<SharedText>(kPath);
  auto second = std::make_unique<SharedText>(std::wstring(kPath));
  SharedText other(kPath + L".bak");
  EXPECT_EQ(first->get(), kPath);
  EXPECT_EQ(first->get().data(), second->get().data());
  EXPECT_NE(first->get().data(), other.get().data());
  EXPECT_EQ(SharedText::LiveCount(), before + 2);

  first.reset();
  EXPECT_EQ(second->get(), kPath);
  EXPECT_EQ(SharedText::LiveCount(), before + 2);
  second.reset();
  EXPECT_EQ(SharedText::LiveCount(), before + 1);

  // Made again once nobody held it: whole, and shared again from then on.
  SharedText again(kPath);
  SharedText and_again(kPath);
  EXPECT_EQ(again.get(), kPath);
  EXPECT_EQ(again.get().data(), and_again.get().data());
}

TEST(SharedTextTest, EmptyAndReplacedTexts) {
  const std::size_t before = SharedText::LiveCount();
  SharedText text;
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.get(), L"");
  text = kPath;
  EXPECT_EQ(text.size(), kPath.size());
  text = L"b.png";
  EXPECT_EQ(text.get(), L"b.png");
  // The path nobody holds any longer is gone from the pool.
  EXPECT_EQ(SharedText::LiveCount(), before + 1);
  text = std::wstring();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(SharedText::LiveCount(), before);
}

TEST(SharedTextTest, HoldersOnSeveralThreadsKeepTheirText) {
  // Threads make and drop the same few texts at once: each holder reads
  // back exactly what it set, and nothing stays behind.
  const std::size_t before = SharedText::LiveCount();
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        const std::wstring text = kPath + std::to_wstring(i % 3);
        SharedText held(text);
        SharedText copy = held;
        if (copy.get() != text) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
  EXPECT_EQ(SharedText::LiveCount(), before);
}

TEST(SharedTextTest, PicturesOfTheSamePathShareIt) {
  ui::Image a, b;
  a.Set(kPath);
  b.Set(kPath);
  EXPECT_EQ(a.source.get(), kPath);
  EXPECT_EQ(a.attr.file.get(), kPath);
  EXPECT_EQ(a.source.get().data(), b.source.get().data());
  EXPECT_EQ(a.attr.file.get().data(), b.attr.file.get().data());
  ui::Image described;
  described.Set(L"file='" + kPath + L"' dest='0,0,36,36'");
  EXPECT_EQ(described.attr.file.get().data(), a.attr.file.get().data());
  EXPECT_TRUE(described.attr.has_dest);
}

TEST(SharedTextTest, ControlsOfTheSameNameShareIt) {
  ui::Control head, next_head, other;
  head.SetName(L"msg_header_button");
  next_head.SetName(L"msg_header_button");
  other.SetName(L"sender_name");
  EXPECT_EQ(head.GetName(), L"msg_header_button");
  EXPECT_EQ(head.GetName().data(), next_head.GetName().data());
  EXPECT_EQ(other.FindSubControl(L"sender_name"), &other);
  // Renamed from its own name: the new name is whole, the other keeps its own.
  next_head.SetName(next_head.GetName() + L"_2");
  EXPECT_EQ(next_head.GetName(), L"msg_header_button_2");
  EXPECT_EQ(head.GetName(), L"msg_header_button");
  next_head.SetName(L"");
  EXPECT_EQ(next_head.GetName(), L"");
  EXPECT_EQ(next_head.FindSubControl(L"msg_header_button"), nullptr);
}

}  // namespace
