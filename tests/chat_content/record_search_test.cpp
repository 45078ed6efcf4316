// The history search on its worker: one search once the typing pauses, the
// newest text's answer shown and older ones dropped, nothing shown for an
// owner that has gone or a search that was cleared.

#include "chat_content/record_search.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chat_content/bubble_media_road.h"
#include "chat_content/chat_content_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/test_driver.h"

namespace {

using ui::RecordSearch;
using ui::TestDriver;

// A search the test holds at the door: each text waits until it is let
// through, then finds one record named after it and notes whether it was
// told to stop meanwhile.
class HeldSearch {
 public:
  ~HeldSearch() { LetAll(); }

  RecordSearch::SearchFn Fn() {
    return [this](const std::wstring& text, const std::function<bool()>& cancelled, RecordSearch::Rows& rows) {
      std::unique_lock<std::mutex> guard(lock_);
      started_.push_back(text);
      changed_.notify_all();
      // Long against the test; a test that forgets a text fails, not hangs.
      changed_.wait_for(guard, std::chrono::seconds(60), [&] { return all_ || let_.count(text) > 0; });
      told_to_stop_[text] = cancelled();
      ui::RecordRow row;
      row.MsgId = nbase::UTF16ToUTF8(text);
      rows.push_back(row);
      return true;
    };
  }
  void Let(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock_);
    let_[text] = true;
    changed_.notify_all();
  }
  void LetAll() {
    std::lock_guard<std::mutex> guard(lock_);
    all_ = true;
    changed_.notify_all();
  }
  std::vector<std::wstring> Started() {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
  }
  bool HasStarted(const std::wstring& text) {
    for (const std::wstring& s : Started()) {
      if (s == text) return true;
    }
    return false;
  }
  bool ToldToStop(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(lock_);
    return told_to_stop_[text];
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::wstring> started_;
  std::map<std::wstring, bool> let_;
  std::map<std::wstring, bool> told_to_stop_;
  bool all_ = false;
};

class RecordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { chat_test::StartKit(); }
  void TearDown() override {
    held_.LetAll();
    ASSERT_TRUE(ui::WaitBubbleRoadsIdle(std::chrono::seconds(60 * nbase::kSanitizerSlowdown)));
    TestDriver::Pump();
  }
  std::unique_ptr<RecordSearch> MakeSearch() {
    return std::make_unique<RecordSearch>(
        held_.Fn(),
        [this](const std::wstring& text, const RecordSearch::Rows& rows) {
          answers_.push_back(text);
          for (const ui::RecordRow& row : rows) EXPECT_EQ(row.MsgId, nbase::UTF16ToUTF8(text));
        },
        std::chrono::milliseconds(1));
  }
  // Every answer posted so far has reached the UI thread.
  static void Settle() {
    ASSERT_TRUE(ui::WaitBubbleRoadsIdle(std::chrono::seconds(60 * nbase::kSanitizerSlowdown)));
    TestDriver::Pump();
  }

  HeldSearch held_;
  std::vector<std::wstring> answers_;
};

TEST_F(RecordSearchTest, KeysTypedWithinThePauseRunOneSearchForTheLastText) {
  auto search = MakeSearch();
  search->Search(L"发");
  search->Search(L"发货");
  search->Search(L"发货了");
  held_.LetAll();
  ASSERT_TRUE(
      TestDriver::RunUntil([&] { return !answers_.empty(); }, std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
  Settle();
  EXPECT_EQ(held_.Started(), std::vector<std::wstring>{L"发货了"});
  EXPECT_EQ(answers_, std::vector<std::wstring>{L"发货了"});
  EXPECT_FALSE(search->Running());
}

TEST_F(RecordSearchTest, TheNewestTextWinsOverAStaleAnswer) {
  auto search = MakeSearch();
  search->Search(L"发");
  ASSERT_TRUE(TestDriver::RunUntil([&] { return held_.HasStarted(L"发"); },
                                   std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
  EXPECT_TRUE(search->Running());
  search->Search(L"发货");
  // The stale search ends first and its answer reaches the UI thread
  // before the newer one has even begun.
  held_.Let(L"发");
  ASSERT_TRUE(TestDriver::RunUntil([&] { return held_.HasStarted(L"发货"); },
                                   std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
  TestDriver::Pump();
  EXPECT_TRUE(answers_.empty());
  EXPECT_TRUE(held_.ToldToStop(L"发"));
  EXPECT_TRUE(search->Running());
  held_.Let(L"发货");
  ASSERT_TRUE(
      TestDriver::RunUntil([&] { return !answers_.empty(); }, std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
  Settle();
  EXPECT_EQ(answers_, std::vector<std::wstring>{L"发货"});
  EXPECT_FALSE(held_.ToldToStop(L"发货"));
  EXPECT_FALSE(search->Running());
}

TEST_F(RecordSearchTest, ASearchClearedOrOutlivedByItsOwnerShowsNothing) {
  const struct {
    const char* name;
    bool owner_goes;
  } cases[] = {{"cleared", false}, {"owner gone", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers_.clear();
    auto search = MakeSearch();
    const std::wstring text = nbase::UTF8ToUTF16(c.name);
    search->Search(text);
    ASSERT_TRUE(TestDriver::RunUntil([&] { return held_.HasStarted(text); },
                                     std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
    if (c.owner_goes) {
      search.reset();
    } else {
      search->Cancel();
      EXPECT_FALSE(search->Running());
    }
    held_.Let(text);
    Settle();
    EXPECT_TRUE(answers_.empty());
    EXPECT_TRUE(held_.ToldToStop(text));
  }
}

}  // namespace
