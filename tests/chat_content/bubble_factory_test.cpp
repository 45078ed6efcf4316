// The factory: which kinds get which bubble and row skin, and when a bubble
// shows its time label.

#include <gtest/gtest.h>

#include <typeinfo>

#include "chat_content/bubble_audio.h"
#include "chat_content/bubble_factory.h"
#include "chat_content/bubble_file.h"
#include "chat_content/bubble_image.h"
#include "chat_content/bubble_notice.h"
#include "chat_content/bubble_order.h"
#include "chat_content/bubble_text.h"
#include "chat_content/bubble_tip.h"
#include "chat_content/bubble_test_util.h"
#include "chat_content/bubble_video_local.h"

namespace {

using bubble_test::Message;

TEST(BubbleFactoryTest, KindsGetTheirClassAndRowSkin) {
  // The kit is started before factories are made; each case gives the kind, whose message it is,
  // the bubble class expected and the row skin.
  bubble_test::StartKit();
  struct Case {
    const char* name;
    int kind;
    bool own;
    // Kinds with a null type (6, 7, 10, 999, -1) get no bubble and an empty skin name.
    const std::type_info* type;  // null: no bubble
    const wchar_t* skin;
  };
  const Case cases[] = {
      {"own text", 0, true, &typeid(ui::BubbleText), L"bubble_right.xml"},
      {"customer's text", 0, false, &typeid(ui::BubbleText), L"bubble_left.xml"},
      {"own notice", 101, true, &typeid(ui::BubbleNotice), L"bubble_tip.xml"},
      {"customer's notice", 101, false, &typeid(ui::BubbleNotice), L"bubble_tip.xml"},
      {"own tip", 102, true, &typeid(ui::BubbleTip), L"bubble_tip.xml"},
      {"customer's tip", 102, false, &typeid(ui::BubbleTip), L"bubble_tip.xml"},
      {"own picture", 1, true, &typeid(ui::BubbleImage), L"bubble_right.xml"},
      {"customer's animated picture", 2, false, &typeid(ui::BubbleImage), L"bubble_left.xml"},
      {"customer's voice", 3, false, &typeid(ui::BubbleAudio), L"bubble_left.xml"},
      {"own voice", 3, true, &typeid(ui::BubbleAudio), L"bubble_right.xml"},
      {"customer's video", 4, false, &typeid(ui::BubbleVideoLocal), L"bubble_left.xml"},
      {"own video", 4, true, &typeid(ui::BubbleVideoLocal), L"bubble_right.xml"},
      {"customer's file", 5, false, &typeid(ui::BubbleFile), L"bubble_left.xml"},
      {"own file", 5, true, &typeid(ui::BubbleFile), L"bubble_right.xml"},
      {"customer's order card", 8, false, &typeid(ui::BubbleOrder), L"bubble_left.xml"},
      {"own order card", 8, true, &typeid(ui::BubbleOrder), L"bubble_right.xml"},
      {"kind 6", 6, false, nullptr, L""},
      {"kind 7", 7, true, nullptr, L""},
      {"card", 10, false, nullptr, L""},
      {"no bubble", 999, true, nullptr, L""},
      {"unknown", -1, true, nullptr, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MessageInfo message = Message(c.kind, c.own, L"m");
    // Besides the message, the factory takes the previous message's year, month-day, hour-minute
    // and whether it showed its time; zeros and false stand for no previous message.
    ui::CNewsListItemUI factory(message, 0, 0, 0, false);
    ui::BubbleItem* bubble = factory.GetBubble();
    if (!c.type) {
      EXPECT_EQ(bubble, nullptr);
      EXPECT_TRUE(factory.GetSkinFile().empty());
      continue;
    }
    ASSERT_NE(bubble, nullptr);
    // typeid of the dereferenced pointer is the object's dynamic type, so the exact class must
    // match, not a base or a subclass.
    EXPECT_EQ(typeid(*bubble), *c.type);
    // Own messages use bubble_right.xml and a customer's bubble_left.xml; notices (101) and tips
    // (102) use bubble_tip.xml on both sides.
    EXPECT_EQ(factory.GetSkinFile(), c.skin);
    // The row skin is in the bubble: every shared control is there, or
    // made from it when first wanted.
    EXPECT_NE(bubble->FindSubControl(L"BubbleBox"), nullptr);
    // msg_time and status_reload are row-skin controls every bubble must reach.
    EXPECT_NE(bubble->msg_time(), nullptr);
    EXPECT_NE(bubble->status_reload(), nullptr);
  }
}

TEST(BubbleFactoryTest, TimeLabelFollowsTheMinuteAndDayOfTheMessageBefore) {
  bubble_test::StartKit();
  struct Step {
    const wchar_t* date;
    const wchar_t* time;
    bool shows;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"same minute, then the next", {{L"26-05-03", L"10:05", true}, {L"26-05-03", L"10:05", false}, {L"26-05-03", L"10:06", true}}},
      // The year is not compared.
      {"same minute and day of another year", {{L"25-05-03", L"10:05", true}, {L"26-05-03", L"10:05", false}}},
      {"same minute of another day", {{L"26-05-03", L"10:05", true}, {L"26-05-04", L"10:05", true}}},
      {"first message of a list", {{L"26-01-01", L"00:00", true}}},
      {"unreadable parts count as 0", {{L"26-05-03", L"10:05", true}, {L"xx-yy-zz", L"a:b", true}, {L"", L"", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from zeros and false, as a list's first message does.
    int year = 0, month_day = 0, hour_minute = 0;
    bool show = false;
    for (const Step& step : c.steps) {
      ui::MessageInfo message = Message(999, true, L"m");
      message.Date = step.date;
      message.Time = step.time;
      ui::CNewsListItemUI factory(message, year, month_day, hour_minute, show);
      // A label shows when the hour-minute or the month-day differs from the previous message's.
      // In the last case "xx-yy-zz" and "a:b" read as 0 and 0, which differ from 503 and 1005, so
      // it shows; the empty step after it also reads 0 and 0, equal to it, so it does not.
      EXPECT_EQ(factory.showTime, step.shows) << "at " << factory.monthDay << " " << factory.hourMinute;
      // The next step gets this message's values, as the next row of a list would.
      year = factory.year;
      month_day = factory.monthDay;
      hour_minute = factory.hourMinute;
      show = factory.showTime;
    }
  }
}

TEST(BubbleFactoryTest, ContextIsReadFromTheStoredDateAndTime) {
  ui::MessageInfo message = Message(999, true, L"m");
  message.Date = L"26-12-09";
  message.Time = L"23:59:30";
  ui::CNewsListItemUI factory(message, 0, 0, 0, true);
  // "26-12-09" gives year 26 and month-day 12 × 100 + 9 = 1209; "23:59:30" gives 23 × 100 + 59 =
  // 2359, and the seconds are dropped.
  EXPECT_EQ(factory.year, 26);
  EXPECT_EQ(factory.monthDay, 1209);
  EXPECT_EQ(factory.hourMinute, 2359);
}

}  // namespace
