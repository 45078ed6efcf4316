/*
 * Maps a stored message kind to a new bubble and the row skin it is built from, and turns a
 * message's date and time text into numbers that decide whether it gets a time label.
 * CreateBubbleOfKind looks the kind up in a static table, creates the bubble, fills it from the
 * middle, own or other row skin and reports that skin's name. CNewsListItemUI first parses Date
 * and Time and compares them with the previous message's numbers, then calls CreateBubbleOfKind. A
 * kind missing from the table gets no bubble and leaves the skin name empty.
 */
#include "chat_content/bubble_factory.h"

#include <cwctype>
#include <functional>
#include <map>
#include <vector>

#include "chat_content/bubble_audio.h"
#include "chat_content/bubble_file.h"
#include "chat_content/bubble_image.h"
#include "chat_content/bubble_notice.h"
#include "chat_content/bubble_order.h"
#include "chat_content/bubble_text.h"
#include "chat_content/bubble_tip.h"
#include "chat_content/bubble_video_local.h"
#include "framework/base/logger.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "bubble";
constexpr const wchar_t* kSkinFolder = L"session";
constexpr const wchar_t* kOwnRow = L"bubble_right.xml";
constexpr const wchar_t* kOtherRow = L"bubble_left.xml";
constexpr const wchar_t* kMiddleRow = L"bubble_tip.xml";

// make returns a new object that CreateBubbleOfKind wraps in a unique_ptr at once, so the caller
// ends up owning it.
struct KindEntry {
  std::function<BubbleItem*()> make;
  // Notices and tips stand in the middle whoever sent them.
  bool middle;
};

// Built once on first use; plain and animated pictures share BubbleImage, and any kind not listed
// here gets no bubble.
const std::map<int, KindEntry>& KindTable() {
  static const std::map<int, KindEntry> table = {
      {kMsgKindText, {[] { return new BubbleText; }, false}},
      {kMsgKindPicture, {[] { return new BubbleImage; }, false}},
      {kMsgKindAnimatedPicture, {[] { return new BubbleImage; }, false}},
      {kMsgKindVoice, {[] { return new BubbleAudio; }, false}},
      {kMsgKindVideo, {[] { return new BubbleVideoLocal; }, false}},
      {kMsgKindFile, {[] { return new BubbleFile; }, false}},
      {kMsgKindOrder, {[] { return new BubbleOrder; }, false}},
      {kMsgKindNotice, {[] { return new BubbleNotice; }, true}},
      {kMsgKindTip, {[] { return new BubbleTip; }, true}},
  };
  return table;
}

// Always returns at least one part: empty text gives one empty part, and "a--b" gives "a", "",
// "b".
std::vector<std::wstring> Split(const std::wstring& text, wchar_t sep) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : text) {
    if (c == sep) parts.emplace_back();
    else parts.back().push_back(c);
  }
  return parts;
}

// Leading decimal digits; a part without them reads as 0.
int LeadingNumber(const std::wstring& part) {
  int value = 0;
  for (wchar_t c : part) {
    if (c < L'0' || c > L'9') break;
    // The check comes before each digit is added, so "1234567" stops at 123456 and the value never
    // nears int overflow.
    if (value > 100000) break;  // no date or time part is this long
    value = value * 10 + (c - L'0');
  }
  return value;
}

// A missing part, such as the day of a date with no second "-", reads as 0.
int PartAt(const std::vector<std::wstring>& parts, std::size_t i) {
  return i < parts.size() ? LeadingNumber(parts[i]) : 0;
}

}  // namespace

std::unique_ptr<BubbleItem> CreateBubbleOfKind(int msg_type, bool own, std::wstring* skin_file) {
  auto it = KindTable().find(msg_type);
  if (it == KindTable().end()) return nullptr;
  std::unique_ptr<BubbleItem> bubble(it->second.make());
  const wchar_t* row = it->second.middle ? kMiddleRow : (own ? kOwnRow : kOtherRow);
  // A skin that fails to build is only logged; the bubble is still returned and its row name still
  // recorded.
  if (!WindowBuilder::FillBox(bubble.get(), ThemeSkinPath(kSkinFolder, row))) {
    QLOG_ERR(kLogSource, L"bubble row skin {0} not built: {1}") << row << WindowBuilder::GetLastError();
  }
  bubble->SetRowSkin(row);
  if (skin_file) *skin_file = row;
  return bubble;
}

CNewsListItemUI::CNewsListItemUI(MessageInfo& message, int prev_year, int prev_month_day, int prev_hour_minute,
                                 bool /*show_time*/)
    : message_(message) {
  // Dates are "YY-MM-DD" and times "HH:MM" as the records store them;
  // unreadable parts count as 0.
  const std::vector<std::wstring> date = Split(message.Date, L'-');
  const std::vector<std::wstring> time = Split(message.Time, L':');
  year = PartAt(date, 0);
  // For example, "24-03-05" gives year 24 and monthDay 305, and "09:07" gives hourMinute 907.
  monthDay = PartAt(date, 1) * 100 + PartAt(date, 2);
  hourMinute = PartAt(time, 0) * 100 + PartAt(time, 1);
  // The year is not compared: the same minute of the same day a year
  // later shows no new label.
  showTime = !(hourMinute == prev_hour_minute && monthDay == prev_month_day);
  (void)prev_year;
  // Runs after the time fields are set; for a kind missing from the table bubble_ stays null and
  // skin_file_ stays empty.
  bubble_ = CreateBubbleOfKind(message.msgType, message.isOwn, &skin_file_);
}

}  // namespace ui
