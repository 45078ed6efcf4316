// Messages customers send, as the main window receives them from the local
// service host: stored before shown, announced once, counted on the row's
// badge or shown in the open chat with a read receipt.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_sender.h"

namespace {

using pipeline_test::kAvatar;
using Tree = boost::property_tree::ptree;
namespace fs = std::filesystem;

class MainWndReceiveTest : public pipeline_test::PipelineTest {
 protected:
  // Finds the control in steps: the tourist list, then the row named by the customer id, then that
  // row's numTip child. A missing list or row gives nullptr rather than a crash, so callers assert
  // before dereferencing.
  ui::Control* BadgeControl(const std::wstring& customer) {
    auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
    auto* row = list ? dynamic_cast<ui::ListContainerElement*>(list->FindSubControl(customer)) : nullptr;
    return row ? row->FindSubControl(L"numTip") : nullptr;
  }
};

// A first text from an unknown customer builds the session from the envelope's own fields. The
// expectations show "\r\n" arriving as two newlines in both the preview and the record. The badge
// starts at 1 with tip1.png, and after nine more texts it reads 10 with tip2.png.
TEST_F(MainWndReceiveTest, AFirstTextMakesTheRowWithItsPreviewAndBadge) {
  SignInWith(0);
  std::string text = peer::MakeEnvelope(
      peer::kKindText, From("20031", "m-first"),
      peer::ContentFields{{"msgString", "在吗\r\n有货吗"}, {"fromName", "顾客甲"}, {"imageIconUrl", kAvatar}});
  // The mention: an "aiteId" object naming the agent.
  ASSERT_NE(text.find(R"(\"imageIconUrl\":\"/head/customer.png\")"), std::string::npos);
  // Only the first occurrence of the escaped imageIconUrl field is rewritten, with aiteId appended
  // right after it. The escaped quotes show these fields sit in a JSON string nested inside the
  // envelope.
  text.replace(text.find(R"(\"imageIconUrl\":\"/head/customer.png\")"),
               std::string(R"(\"imageIconUrl\":\"/head/customer.png\")").size(),
               R"(\"imageIconUrl\":\"/head/customer.png\",\"aiteId\":{\"10001\":\"x\"})");
  Push(text);

  const ui::SessionInfo* session = wnd_->FindSession(L"20031");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->nickname, L"顾客甲");
  // With no remark of its own in the envelope, the remark equals the fromName, just as the
  // nickname does.
  EXPECT_EQ(session->remark, L"顾客甲");
  EXPECT_EQ(session->isTwoWay, 1);
  EXPECT_FALSE(session->IsReceive);
  // The avatar is the contact's own file, never one named after its address.
  EXPECT_EQ(fs::path(session->headPath).filename().string(), Md5HexUpper("20031") + ".jpg");
  // The mention adds the "[有人@了你]" prefix to the preview, ahead of the text with both newlines
  // kept.
  EXPECT_EQ(Preview(L"20031"), L"[有人@了你] 在吗\n\n有货吗");
  EXPECT_EQ(Badge(L"20031"), L"1");
  ASSERT_NE(BadgeControl(L"20031"), nullptr);
  EXPECT_EQ(BadgeControl(L"20031")->GetBkImage(), L"SysBtn\\tip1.png");

  ui::RecordRow row;
  ASSERT_TRUE(Stored("m-first", &row));
  // The mark is the preview's only: the record keeps the text.
  EXPECT_EQ(row.content, "在吗\n\n有货吗");
  EXPECT_EQ(row.msgType, 0);
  EXPECT_EQ(row.fromId, "20031");
  EXPECT_EQ(row.fromName, "顾客甲");
  EXPECT_FALSE(row.isRead);
  EXPECT_FALSE(row.isSend);
  // The client receipt follows the handler.
  ASSERT_TRUE(WaitForFrames(999, 1));
  EXPECT_EQ(pipeline_test::ContentOf(FramesOf(999)[0]).get<std::string>("msgId"), "m-first");

  std::vector<std::string> more;
  // Ids 2 through 10 make nine more texts, so the badge goes from 1 to 10 and the preview shows
  // only the latest, "第10".
  for (int i = 2; i <= 10; ++i) more.push_back(peer::TextEnvelope(From("20031"), "第" + std::to_string(i), "顾客甲", kAvatar));
  Push(more);
  EXPECT_EQ(Badge(L"20031"), L"10");
  EXPECT_EQ(BadgeControl(L"20031")->GetBkImage(), L"SysBtn\\tip2.png");
  EXPECT_EQ(Preview(L"20031"), L"第10");
}

TEST_F(MainWndReceiveTest, OpeningTheChatShowsItsMessagesAndReceiptsEachOnce) {
  SignInWith(3);
  Push({peer::TextEnvelope(From("20001", "u-1"), "一", "顾客", kAvatar),
        peer::TextEnvelope(From("20001", "u-2"), "二", "顾客", kAvatar),
        peer::TextEnvelope(From("20001", "u-3"), "三", "顾客", kAvatar),
        peer::TextEnvelope(From("20002", "other-1"), "别的", "顾客乙", kAvatar)});
  EXPECT_EQ(Badge(L"20001"), L"3");
  EXPECT_EQ(Badge(L"20002"), L"1");
  // Frames that already exist are counted here, so the checks below look only at receipts that
  // opening the chat produces.
  const std::size_t receipts_before = FramesOf(33).size();
  Open(L"20001");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");
  // Opening clears the badge to an empty string, not "0".
  EXPECT_EQ(Badge(L"20001"), L"");
  for (const char* id : {"u-1", "u-2", "u-3"}) {
    SCOPED_TRACE(id);
    // Each waiting message shows as a bubble named by its msgId.
    EXPECT_NE(wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(id)), nullptr);
    ui::RecordRow row;
    ASSERT_TRUE(Stored(id, &row));
    EXPECT_TRUE(row.isRead);
  }
  // One read receipt per waiting message, though the opened page lists
  // them too; each with its own msgId and the customer as destId.
  ASSERT_TRUE(WaitForFrames(33, receipts_before + 3));
  // The loop runs for 200 ms with a condition that never holds, so any extra receipt has time to
  // arrive before the count must be exactly three.
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
  std::vector<Tree> receipts = FramesOf(33);
  ASSERT_EQ(receipts.size(), receipts_before + 3);
  std::set<std::string> ids, msg_ids;
  for (std::size_t i = receipts_before; i < receipts.size(); ++i) {
    EXPECT_EQ(receipts[i].get<std::string>("destId"), "20001");
    const std::string content = receipts[i].get<std::string>("content");
    Tree array;
    // Each receipt's content is itself a JSON array with one entry. The sets catch duplicates: if
    // two receipts named u-1, ids would hold only two values and the check would fail.
    ASSERT_TRUE(ParseJson(content, &array)) << content;
    ASSERT_EQ(array.size(), 1u);
    ids.insert(array.front().second.get<std::string>("id"));
    msg_ids.insert(receipts[i].get<std::string>("msgId"));
  }
  EXPECT_EQ(ids, (std::set<std::string>{"u-1", "u-2", "u-3"}));
  EXPECT_EQ(msg_ids.size(), 3u);
  // The other customer's waiting message keeps its count and goes on.
  EXPECT_EQ(Badge(L"20002"), L"1");
  Push(peer::TextEnvelope(From("20002", "other-2"), "还在", "顾客乙", kAvatar));
  EXPECT_EQ(Badge(L"20002"), L"2");
  // The orders of the opened customer were asked for, exactly so.
  auto orders = peer_.state().LastRequest("/lumora/mall/kefu/getUserOrders");
  ASSERT_TRUE(orders.has_value());
  // The request names the customer and the signed-in store, with page and pageSize present but
  // empty.
  EXPECT_EQ(orders->target, "/lumora/mall/kefu/getUserOrders?mallUserId=20001&storeId=" +
                                nbase::UTF16ToUTF8(AppContext::Instance().userInfo->storeId) + "&page=&pageSize=");
  // A message of the open chat shows at once and is receipted by itself.
  Push(peer::TextEnvelope(From("20001", "u-4"), "四", "顾客", kAvatar));
  // The bubble exists right after Push, the badge stays empty, and a fourth receipt frame follows.
  EXPECT_NE(wnd_->GetChatList()->FindBubble(L"u-4"), nullptr);
  EXPECT_EQ(Badge(L"20001"), L"");
  ASSERT_TRUE(WaitForFrames(33, receipts_before + 4));
}

TEST_F(MainWndReceiveTest, AMessageIdPushedTwiceGivesOneRecordAndOneBubble) {
  // The chime's commands, as the media layer sees them; set before the
  // window plays anything.
  auto engine = std::make_unique<platform::FakeMediaEngine>();
  platform::FakeMediaEngine* sounds = engine.get();
  platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
  // The fake engine is installed before sign-in and the chime file is created, so every sound
  // command the window issues is logged and can be counted.
  const fs::path chime = GetExeDir() / "resources/themes/default/SysFile/Voice/22.mp3";
  fs::create_directories(chime.parent_path());
  std::ofstream(chime) << "chime";
  SignInWith(3);
  Open(L"20001");
  const std::string twice = peer::TextEnvelope(From("20001", "dup-1"), "一次", "顾客", kAvatar);
  Push({twice, twice});
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  int opens = 0;
  // rfind with position 0 works as a prefix test: only commands starting with "open " count, and
  // exactly one means the chime played once.
  for (const std::string& command : sounds->Commands()) opens += command.rfind("open ", 0) == 0;
  EXPECT_EQ(opens, 1);
  int bubbles = 0;
  for (ui::Control* item : wnd_->GetChatList()->GetItems()) bubbles += item->GetName() == L"dup-1";
  EXPECT_EQ(bubbles, 1);
  int shown = 0;
  for (const ui::MessageInfo& message : wnd_->GetRecentMessages()) shown += message.MsgId == L"dup-1";
  EXPECT_EQ(shown, 1);
  // Both copies are receipted: the service was told each time.
  EXPECT_EQ(FramesOf(999).size(), 2u);

  // A picture sent twice is fetched once: the second copy ends before its
  // download.
  const std::string address = Publish("/pic/dup.png", "picture bytes");
  peer::EnvelopeHead head = From("20001", "dup-pic");
  // A fixed send time lets the stored content be checked for "1765500000123_", the send time
  // followed by an underscore.
  head.send_time = 1765500000123;
  const std::string picture = peer::PictureEnvelope(head, address, "顾客", kAvatar);
  Push({picture, picture});
  // One request for the published path means the second copy stopped before fetching.
  EXPECT_EQ(peer_.state().CountRequests("/lumora/pic/dup.png"), 1u);
  int files = 0;
  // Counts files in the Image folder whose bytes equal the published bytes, which proves the
  // picture was saved once.
  for (const auto& entry : fs::directory_iterator(GetUserDataPath() / "Image")) {
    std::ifstream in(entry.path(), std::ios::binary);
    files += std::string(std::istreambuf_iterator<char>(in), {}) == "picture bytes";
  }
  EXPECT_EQ(files, 1);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("dup-pic", &row));
  // msgType is 1 for a picture, against 0 for a text.
  EXPECT_EQ(row.msgType, 1);
  EXPECT_NE(row.content.find("1765500000123_"), std::string::npos) << row.content;
  fs::remove(chime);
}

TEST_F(MainWndReceiveTest, ReadReceiptsMarkTheBubbleAndEveryNamedRecord) {
  SignInWith(3);
  Open(L"20001");
  wnd_->SendText("第一");
  // Guards against an empty MsgId by passing an empty string on rather than converting it.
  const std::string shown_id = wnd_->GetRecentMessages().back().MsgId.empty()
                                   ? std::string()
                                   : nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  Open(L"20002");
  wnd_->SendText("第二");
  const std::string other_id = nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  wnd_->SendText("第三");
  const std::string third_id = nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  ASSERT_TRUE(Settle());
  // A receipt for another agent changes nothing.
  peer::EnvelopeHead elsewhere = From("20002");
  // The dest_id differs from the agent the fixture signs in, so the window ignores the receipt.
  elsewhere.dest_id = "10002";
  elsewhere.from_type = 3;
  Push(peer::ReadReceiptEnvelope(elsewhere, third_id));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(third_id, &row));
  EXPECT_FALSE(row.isRead);

  peer::EnvelopeHead head = From("20002");
  head.from_type = 3;
  // One receipt names a message of 20001, which is not open, two of the open 20002, and an empty
  // id. Every named record must turn read, and the empty entry must not stop the others.
  const std::string content = "[{\"id\":\"" + shown_id + "\"},{\"id\":\"" + other_id + "\"},{\"id\":\"" + third_id +
                              "\"},{\"id\":\"\"}]";
  Push(peer::MakeEnvelope(peer::kKindReadReceipt, head, content));
  for (const std::string& id : {shown_id, other_id, third_id}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(Stored(id, &row));
    EXPECT_TRUE(row.isRead);
  }
  // Only the open chat's bubble can be checked; its status text becomes "已读".
  ui::BubbleItem* bubble = wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(third_id));
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(bubble->status_reload(), nullptr);
  EXPECT_EQ(bubble->status_reload()->GetText(), L"已读");
}

TEST_F(MainWndReceiveTest, AWithdrawNoticeLeavesTheChatAsItWas) {
  SignInWith(3);
  Open(L"20001");
  Push(peer::TextEnvelope(From("20001", "w-1"), "要撤回的", "顾客", kAvatar));
  // Both spellings of the withdraw key are tried with kind 32, and neither removes the bubble or
  // the stored record.
  for (const char* key : {"msgId", "msgid"}) {
    SCOPED_TRACE(key);
    Push(peer::MakeEnvelope(32, From("20001"), peer::ContentFields{{key, "w-1"}}));
    EXPECT_NE(wnd_->GetChatList()->FindBubble(L"w-1"), nullptr);
    ui::RecordRow row;
    EXPECT_TRUE(Stored("w-1", &row));
  }
}

}  // namespace
