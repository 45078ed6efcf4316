// Recalling one of the agent's own messages through its bubble's code, as
// the local service host sees it: the bubble becomes a notice that gives
// the text back, the store keeps the notice in the message's place, and
// the withdraw envelope is written but never leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/bubble_notice.h"
#include "chat_content/con_list.h"
#include "chat_content/emoji_table.h"
#include "chat_content/rich_edit_objects.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"
#include "main_window/pipeline_test_util.h"
#include "messaging/message_envelope.h"
#include "peer/peer_chat_envelope.h"

namespace {

using Tree = boost::property_tree::ptree;
namespace fs = std::filesystem;

constexpr const wchar_t* kNotice = L"你撤回了一条消息";

class MainWndRecallTest : public pipeline_test::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    fs::create_directories(GetExeDir() / "res");
    std::ofstream(GetExeDir() / "res" / "emoji.xml")
        << R"(<r><g><f ID="3" Tag="[微笑]" File="smile.png" code="D83DDE0A"/></g></r>)";
    ui::LoadEmojiTable();
  }
  void TearDown() override {
    PipelineTest::TearDown();
    std::error_code error;
    fs::remove(GetExeDir() / "res" / "emoji.xml", error);
    ui::LoadEmojiTable();
  }
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit")); }
  // Sends a text to the open chat and waits until the host has it; its id.
  std::wstring Say(const std::string& text) {
    const std::size_t sent = FramesOf(34).size();
    wnd_->SendText(text);
    EXPECT_TRUE(WaitForFrames(34, sent + 1));
    return wnd_->GetRecentMessages().back().MsgId;
  }
  int IndexOf(const std::wstring& name) {
    ui::ConList* list = wnd_->GetChatList();
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetName() == name) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(MainWndRecallTest, TheAgentsMessageBecomesANoticeThatGivesItsTextBackAndNothingLeaves) {
  SignInWith(3);
  Open(L"20001");
  Say("第一句");
  const std::wstring recalled = Say("要撤回的 f[003] 1/2");
  Say("第三句");
  ui::RecordRow original;
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(recalled), &original));
  ui::ConList* list = wnd_->GetChatList();
  const std::size_t rows = list->GetCount();
  const int place = IndexOf(recalled);
  ASSERT_GE(place, 0);
  const std::size_t frames = Frames().size();

  // While the store takes no notice, the message stays as it is.
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  db->Close();
  list->FindBubble(recalled)->Notify(14);
  ASSERT_TRUE(db->Open());
  EXPECT_EQ(IndexOf(recalled), place);
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(recalled), &original));

  // The menu hides 撤回: the bubble's code is the way in.
  list->FindBubble(recalled)->Notify(14);

  // The notice stands where the message stood.
  EXPECT_EQ(list->GetCount(), rows);
  EXPECT_EQ(list->FindBubble(recalled), nullptr);
  auto* notice = dynamic_cast<ui::BubbleNotice*>(list->GetItemAt(place));
  ASSERT_NE(notice, nullptr);
  const std::wstring notice_id = notice->GetName();
  ASSERT_NE(notice->GetNoticeLabel(), nullptr);
  EXPECT_EQ(notice->GetNoticeLabel()->GetText(), kNotice);
  ui::Control* re_edit = notice->FindSubControl(L"reEdit");
  ASSERT_NE(re_edit, nullptr);
  EXPECT_TRUE(re_edit->IsVisible());
  EXPECT_EQ(re_edit->GetDataID(), L"要撤回的 f[003] 1/2");
  // ...and in the store, at the message's time.
  ui::RecordRow row;
  EXPECT_FALSE(Stored(nbase::UTF16ToUTF8(recalled), &row));
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(notice_id), &row));
  EXPECT_EQ(row.msgType, 101);
  EXPECT_EQ(nbase::UTF8ToUTF16(row.content), kNotice);
  EXPECT_EQ(row.destId, "20001");
  EXPECT_EQ(row.timeStamp, original.timeStamp);

  // The withdraw envelope was written and dropped: no frame, and the next
  // message carries only its own keys.
  const MessageEnvelope& envelope = wnd_->Envelope();
  EXPECT_EQ(envelope.messageType, 32);
  EXPECT_EQ(envelope.fromType, 2);
  EXPECT_EQ(envelope.destId, 20001);
  EXPECT_TRUE(envelope.content.empty());
  Say("之后一句");
  const std::vector<Tree> all = Frames();
  ASSERT_EQ(all.size(), frames + 1);
  EXPECT_EQ(all.back().get<int>("fromType"), 1);
  std::vector<std::string> keys;
  for (const auto& member : pipeline_test::ContentOf(all.back())) keys.push_back(member.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"imageIconUrl", "msgString", "fromName", "storeId"}));

  // 重新编辑 puts the text back into the input box, its face as a face.
  Input()->SetText(L"");
  ui::EventArgs click;
  click.Type = ui::kEventClick;
  click.pSender = re_edit;
  re_edit->SendEvent(click);
  EXPECT_EQ(ui::GetRichEditTextWithFaces(Input()), L"要撤回的 [微笑] 1/2");

  // The chat opened again shows the notice from the store.
  Open(L"20002");
  Open(L"20001");
  EXPECT_NE(wnd_->GetChatList()->FindBubble(notice_id), nullptr);
  EXPECT_EQ(wnd_->GetChatList()->FindBubble(recalled), nullptr);
}

TEST_F(MainWndRecallTest, OnlyTheAgentsOwnMessagesAreRecalled) {
  SignInWith(3);
  Open(L"20001");
  Push(peer::TextEnvelope(From("20001", "m-customer-1"), "客户的话", "顾客", pipeline_test::kAvatar));
  ui::BubbleItem* bubble = wnd_->GetChatList()->FindBubble(L"m-customer-1");
  ASSERT_NE(bubble, nullptr);
  const std::size_t rows = wnd_->GetChatList()->GetCount();
  bubble->Notify(14);
  EXPECT_EQ(wnd_->GetChatList()->FindBubble(L"m-customer-1"), bubble);
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("m-customer-1", &row));
  EXPECT_EQ(row.msgType, 0);
  EXPECT_NE(wnd_->Envelope().messageType, 32);
}

}  // namespace
