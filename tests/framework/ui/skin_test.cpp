/*
 * Tests skin loading through the window builder, along with the parsers and tables it relies on:
 * image descriptions, label markup, language strings, colours, classes, display scale and deferred
 * controls. Most cases run in the Skin fixture and build a tree with WindowBuilder::Create or
 * FillBox, then look controls up by name. The strict-skin flag, the builder's cache and the
 * display scale are process-wide, so tests that change them set them back right away. Each tree
 * returned by Create is owned by the test and deleted at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/image.h"
#include "framework/ui/label.h"
#include "framework/ui/label_markup.h"
#include "framework/ui/option.h"
#include "framework/ui/language_table.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_builder.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// Adds nothing to KitTest; the TEST_F cases only use the fixture's set-up.
class Skin : public KitTest {};

TEST_F(Skin, StrictModeFailsOnUnknownTagsAndAttributesLenientModeSkipsThem) {
  std::filesystem::path faulty = ui_test::DataDir() / "skins/faulty.xml";
  // Cleared first so no result kept from an earlier test can stand in for parsing faulty.xml.
  ui::WindowBuilder::ClearCache();
  EXPECT_EQ(ui::WindowBuilder::Create(faulty, nullptr, nullptr), nullptr);
  // In strict mode a failed build returns nullptr and leaves a message that names the offending
  // tag.
  EXPECT_NE(ui::WindowBuilder::GetLastError().find(L"Blinker"), std::wstring::npos);

  ui::GlobalManager::SetStrictSkins(false);
  ui::Box* root = ui::WindowBuilder::Create(faulty, nullptr, nullptr);
  // The flag is global, so it is restored right after Create and before ASSERT_NE can return
  // early, which would leave later tests lenient.
  ui::GlobalManager::SetStrictSkins(true);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->FindSubControl(L"known"), nullptr);
  // Lenient mode drops the unknown element itself while still building the controls around it.
  EXPECT_EQ(root->FindSubControl(L"unknown"), nullptr);
  EXPECT_NE(root->FindSubControl(L"odd"), nullptr);
  // Create hands the tree to the caller, so it is deleted here.
  delete root;

  // The window's own factory knows tags the kit does not.
  ui::Box* custom = ui::WindowBuilder::Create(ui_test::DataDir() / "skins/events.xml",
                                              [](const std::wstring& tag) -> ui::Control* {
                                                // The factory answers only CustomLabel and returns
                                                // nullptr for every other tag.
                                                return tag == L"CustomLabel" ? new ui::Label : nullptr;
                                              },
                                              nullptr);
  ASSERT_NE(custom, nullptr);
  EXPECT_NE(custom->FindSubControl(L"custom"), nullptr);
  delete custom;
  // A skin file that does not exist also yields nullptr.
  EXPECT_EQ(ui::WindowBuilder::Create(ui_test::DataDir() / "skins/missing.xml", nullptr, nullptr), nullptr);
}

TEST(ImageAttributeTest, ParsesDescriptionsAndPlainNames) {
  // Each row pairs an input text with the fields expected from ParseImageAttribute; rows without
  // file= expect the whole text as the file name.
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring file;
    bool has_dest;
    ui::UiRect dest;
    ui::UiRect corner;
    int fade;
  } cases[] = {
      {"plain name", L"up_ward.png", L"up_ward.png", false, {}, {}, 255},
      {"windows path", L"SysBtn\\tip1.png", L"SysBtn\\tip1.png", false, {}, {}, 255},
      {"dest", L"file='is_hide.png' dest='0,12,18,30'", L"is_hide.png", true, {0, 12, 18, 30}, {}, 255},
      {"corner", L"file='SysBtn\\Thumb2.png' corner='0,5,0,5'", L"SysBtn\\Thumb2.png", false, {}, {0, 5, 0, 5}, 255},
      {"blanks and fade", L" file='SysBtn\\chat2.png'  dest='7,7,31,31' fade='300'", L"SysBtn\\chat2.png", true,
       {7, 7, 31, 31}, {}, 255},
      {"broken", L"file='x.png' dest='1,", L"x.png", true, {1, 0, 0, 0}, {}, 255},
  };
  // Every row expects fade 255, so the row giving fade='300' shows that a value above 255 is not
  // taken. The broken row shows that a dest cut off after "1," still sets has_dest, with
  // {1,0,0,0}.
  for (const Case& c : cases) {
    // Tags each failure with the row's name, so a failing row can be told apart.
    SCOPED_TRACE(c.name);
    ui::ImageAttribute a = ui::ParseImageAttribute(c.text);
    EXPECT_EQ(a.file.get(), c.file);
    EXPECT_EQ(a.has_dest, c.has_dest);
    EXPECT_EQ(a.dest, c.dest);
    EXPECT_EQ(a.corner, c.corner);
    EXPECT_EQ(a.fade, c.fade);
  }
}

TEST(LabelMarkupTest, ColourRunsBecomeSpansAndTheRestIsEscaped) {
  // Only colour runs become spans; the other tags and the lone & come out escaped, so they show as
  // text.
  EXPECT_EQ(ui::LabelMarkupToPango(L"找到<c style=\"color:#0000FF;\">张三</c>的<b>会话</b>&"),
            "找到<span foreground=\"#0000FF\">张三</span>的&lt;b&gt;会话&lt;/b&gt;&amp;");
  // A colour that is not one is dropped, not passed on.
  EXPECT_EQ(ui::LabelMarkupToPango(L"<c style=\"color:red\" onload=x>a"), "<span>a</span>");
  // Stripping keeps the text of a colour run and drops its tags.
  EXPECT_EQ(ui::StripLabelMarkup(L"找到<c style=\"color:#0000FF;\">张三</c>"), L"找到张三");
}

TEST_F(Skin, LanguageStringsColoursAndClasses) {
  auto* lang = ui::LanguageTable::GetInstance();
  EXPECT_EQ(lang->GetStringViaID(L"STRING_OK"), L"确定");
  EXPECT_EQ(lang->GetStringViaID(L"STRING_TIPS"), L"提示");
  // A value holding '=' is kept whole, not split at the sign.
  EXPECT_EQ(lang->GetStringViaID(L"STRID_WITH_EQUALS"), L"a=b");
  // An unknown ID comes back as itself rather than as an empty string.
  EXPECT_EQ(lang->GetStringViaID(L"STRID_MISSING"), L"STRID_MISSING");
  EXPECT_EQ(ui::GlobalManager::GetTextColor(L"white"), 0xFFFFFFFFu);
  EXPECT_EQ(ui::GlobalManager::GetTextColor(L"#80102030"), 0x80102030u);
  // Six hex digits get a full alpha byte added, e.g. #102030 gives 0xFF102030; eight digits are
  // taken as they stand.
  EXPECT_EQ(ui::GlobalManager::GetTextColor(L"#102030"), 0xFF102030u);
  // An unknown colour name gives 0.
  EXPECT_EQ(ui::GlobalManager::GetTextColor(L"no_such_colour"), 0u);
  EXPECT_FALSE(ui::GlobalManager::GetClassAttributes(L"btn_blue").empty());
}

TEST_F(Skin, AutoSizedLabelFollowsItsTextAndFixedHeightReadsBack) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  ui::Control* title = driver.Find(L"title");
  // The skin leaves the height automatic, so the height comes from the text at layout time.
  EXPECT_EQ(title->GetFixedHeight(), ui::DUI_LENGTH_AUTO);
  w->UpdateLayout();
  int one_line = title->GetPos().GetHeight();
  EXPECT_GT(one_line, 10);
  auto* label = static_cast<ui::Label*>(title);
  // This lets the 200 characters wrap, which the check that the height grows past three single
  // lines relies on.
  label->SetSingleLine(false);
  title->SetText(std::wstring(200, L'字'));
  w->UpdateLayout();
  EXPECT_GT(title->GetPos().GetHeight(), one_line * 3);
  title->SetFixedHeight(40);
  EXPECT_EQ(title->GetFixedHeight(), 40);
}

}  // namespace

namespace {

TEST_F(Skin, APictureRewrittenInPlaceShowsAnewWhenSetAgain) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  std::filesystem::path file = std::filesystem::temp_directory_path() / "orv_qr_test.png";
  std::filesystem::copy_file(ui_test::DataDir() / "images/eye.png", file, std::filesystem::copy_options::overwrite_existing);
  ui::Control* c = driver.Find(L"title");
  c->SetFixedWidth(ui::DUI_LENGTH_AUTO);
  // With empty text and an automatic width, the width comes from the background picture alone: 18
  // for eye.png.
  c->SetText(L"");
  c->SetBkImage(nbase::UTF8ToUTF16(file.string()));
  w->UpdateLayout();
  EXPECT_EQ(c->GetPos().GetWidth(), 18);
  // Same name, new picture (a larger one), as the QR page writes it.
  std::filesystem::copy_file(ui_test::DataDir() / "images/head.jpg", file, std::filesystem::copy_options::overwrite_existing);
  // The write time is pushed one second forward, so the second copy does not share the first one's
  // time even if both copies land in the same clock tick.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  c->SetBkImage(nbase::UTF8ToUTF16(file.string()));
  w->UpdateLayout();
  // The same path now shows the larger picture, so its width of 40 is taken instead of the old 18.
  EXPECT_EQ(c->GetPos().GetWidth(), 40);
  std::filesystem::remove(file);
}

}  // namespace

namespace {

// A control of the program's own with an attribute of its own, taken the
// way the palette's colour blocks take theirs.
class ColorBlock : public ui::Option {
 public:
  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    // Only color is taken here; every other attribute goes on to Option, which is how the text
    // below still gets set.
    if (name == L"color") color = value;
    else ui::Option::SetAttribute(name, value);
  }
  std::wstring color;
};

TEST_F(Skin, CustomControlsTakeTheirOwnAttributesInStrictMode) {
  ui::Box* root = ui::WindowBuilder::Create(ui_test::DataDir() / "skins/custom.xml",
                                            [](const std::wstring& tag) -> ui::Control* {
                                              return tag == L"ColorBlock" ? new ColorBlock : nullptr;
                                            },
                                            nullptr);
  // On failure the builder's last error is printed to explain why the skin was refused.
  ASSERT_NE(root, nullptr) << nbase::UTF16ToUTF8(ui::WindowBuilder::GetLastError());
  auto* block = dynamic_cast<ColorBlock*>(root->FindSubControl(L"block"));
  ASSERT_NE(block, nullptr);
  // Strict mode accepts the control's own attribute because the override consumes it.
  EXPECT_EQ(block->color, L"#FF00FF00");
  EXPECT_EQ(block->GetText(), L"custom");
  delete root;
}

}  // namespace

namespace {

TEST_F(Skin, DisplayScaleAppliesToSizesFromSkinsAndCode) {
  ui::DpiManager* dpi = ui::DpiManager::GetInstance();
  // Returns true for an accepted scale; 150 stands for 1.5 times.
  ASSERT_TRUE(dpi->SetScale(150));
  // Cleared so the skin is built again at the new scale.
  ui::WindowBuilder::ClearCache();
  ui::Box* root = ui::WindowBuilder::Create(ui_test::DataDir() / "skins/events.xml",
                                            [](const std::wstring&) -> ui::Control* { return new ui::Label; }, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->FindSubControl(L"btn")->GetFixedWidth(), 120);   // width="80"
  EXPECT_EQ(root->FindSubControl(L"outer")->GetFixedHeight(), 60);  // height="40"
  root->FindSubControl(L"btn")->SetFixedHeight(25);
  // Sizes set from code are scaled too: 25 × 1.5 = 37.5, stored as 38.
  EXPECT_EQ(root->FindSubControl(L"btn")->GetFixedHeight(), 38);  // 37.5 rounds away from zero
  // Passing false stores the number unscaled.
  root->FindSubControl(L"btn")->SetFixedHeight(25, false);
  EXPECT_EQ(root->FindSubControl(L"btn")->GetFixedHeight(), 25);
  delete root;
  // Restored to 100 before the remaining checks, so later tests see the normal scale.
  dpi->SetScale(100);
  // An out-of-range scale such as 1000 is refused.
  EXPECT_FALSE(dpi->SetScale(1000));
  // 144 dpi is 1.5 times 96 dpi, hence 150.
  EXPECT_EQ(ui::DpiManager::ScaleFromDpi(144), 150);
}

}  // namespace

namespace {

TEST_F(Skin, IncludeAndClassLoopsEndInsteadOfRecursingForever) {
  ui::WindowBuilder::ClearCache();
  // A part that includes itself: strict mode refuses the skin, lenient mode
  // builds it once.
  std::filesystem::path include_loop = ui_test::DataDir() / "skins/include_loop.xml";
  EXPECT_EQ(ui::WindowBuilder::Create(include_loop, nullptr, nullptr), nullptr);
  // The error names the part file that closes the loop.
  EXPECT_NE(ui::WindowBuilder::GetLastError().find(L"include_loop_part.xml"), std::wstring::npos);
  ui::GlobalManager::SetStrictSkins(false);
  ui::Box* root = ui::WindowBuilder::Create(include_loop, nullptr, nullptr);
  ui::GlobalManager::SetStrictSkins(true);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->FindSubControl(L"before"), nullptr);
  // Lenient mode builds the looping part once and stops.
  EXPECT_NE(root->FindSubControl(L"part"), nullptr);
  delete root;

  // Two classes naming each other.
  ui::Box* looped = ui::WindowBuilder::Create(ui_test::DataDir() / "skins/class_loop.xml", nullptr, nullptr);
  ASSERT_NE(looped, nullptr);
  ui::Control* label = looped->FindSubControl(L"looped");
  ASSERT_NE(label, nullptr);
  // Compared through ScaleInt so the check holds at whatever scale is current.
  EXPECT_EQ(label->GetFixedWidth(), ui::DpiManager::GetInstance()->ScaleInt(40));
  EXPECT_EQ(label->GetFixedHeight(), ui::DpiManager::GetInstance()->ScaleInt(20));
  delete looped;
}

}  // namespace

namespace {

std::vector<std::wstring> ChildNames(ui::Control* box) {
  std::vector<std::wstring> names;
  // The caller must pass a Box; the names come back in child order.
  for (ui::Control* child : static_cast<ui::Box*>(box)->GetItems()) names.push_back(child->GetName());
  return names;
}

TEST_F(Skin, DeferredControlsAreBuiltOnFirstAskAtTheirPlaceAmongTheirSiblings) {
  const std::filesystem::path skin = ui_test::DataDir() / "skins/deferred.xml";
  const std::vector<std::wstring> column = {L"first", L"late_a", L"middle", L"strip", L"late_box"};
  const std::vector<std::wstring> strip = {L"late_b", L"late_c", L"kept"};
  // The same deferred controls, asked for in three different orders, must always end up in the
  // skin's order.
  const std::vector<std::vector<std::wstring>> orders = {
      {L"late_c", L"late_b", L"late_d", L"late_a"},
      {L"late_b", L"late_c", L"late_a", L"late_d"},
      {L"late_d", L"late_a", L"late_c", L"late_b"}};
  for (const auto& order : orders) {
    SCOPED_TRACE(order.front() + L" first");
    // A fresh root on every pass, so each order starts with nothing deferred built.
    ui::Box root;
    ASSERT_TRUE(ui::WindowBuilder::FillBox(&root, skin));
    // FillBox leaves out the deferred controls; only the others are present at first.
    EXPECT_EQ(ChildNames(root.FindSubControl(L"column")), (std::vector<std::wstring>{L"first", L"middle", L"strip"}));
    EXPECT_EQ(ChildNames(root.FindSubControl(L"strip")), std::vector<std::wstring>{L"kept"});
    for (const std::wstring& name : order) {
      EXPECT_EQ(root.FindSubControl(name), nullptr);
      // Builds the named control and puts it at its skin position among the siblings already
      // there.
      ui::Control* made = ui::WindowBuilder::BuildDeferred(&root, skin, name);
      ASSERT_NE(made, nullptr) << name;
      EXPECT_EQ(made->GetName(), name);
      EXPECT_EQ(root.FindSubControl(name), made);
      // Asked again, the same control.
      EXPECT_EQ(ui::WindowBuilder::BuildDeferred(&root, skin, name), made);
    }
    // Whatever the order of the asks, late_a ends between first and middle, and late_box ends
    // after strip.
    EXPECT_EQ(ChildNames(root.FindSubControl(L"column")), column);
    EXPECT_EQ(ChildNames(root.FindSubControl(L"strip")), strip);
    // The deferred box came with the control asked for inside it.
    EXPECT_EQ(ChildNames(root.FindSubControl(L"late_box")), (std::vector<std::wstring>{L"late_d", L"inside"}));
    // Made with the skin's attributes.
    EXPECT_EQ(root.FindSubControl(L"late_b")->GetText(), L"b");
    EXPECT_FALSE(root.FindSubControl(L"late_b")->IsVisible());
  }
}

TEST_F(Skin, ADeferredControlIsNotBuiltWhereTheSkinOrTheTreeDoesNotHoldIt) {
  const std::filesystem::path skin = ui_test::DataDir() / "skins/deferred.xml";
  ui::Box root;
  ASSERT_TRUE(ui::WindowBuilder::FillBox(&root, skin));
  // Names the skin lacks, or gives to controls built with the rest.
  for (const wchar_t* name : {L"nowhere", L"kept", L"strip", L""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ui::WindowBuilder::BuildDeferred(&root, skin, name), nullptr);
  }
  EXPECT_EQ(ui::WindowBuilder::BuildDeferred(nullptr, skin, L"late_a"), nullptr);
  EXPECT_EQ(ui::WindowBuilder::BuildDeferred(&root, ui_test::DataDir() / "skins/missing.xml", L"late_a"), nullptr);
  // A tree that no longer follows the skin gets nothing put into a wrong box.
  auto* column = static_cast<ui::Box*>(root.FindSubControl(L"column"));
  column->Remove(root.FindSubControl(L"middle"));
  // Once middle is gone the tree no longer matches the skin, so the build is refused and nothing
  // is inserted.
  EXPECT_EQ(ui::WindowBuilder::BuildDeferred(&root, skin, L"late_b"), nullptr);
  EXPECT_EQ(root.FindSubControl(L"late_b"), nullptr);
  // No one could ever ask for a deferred control without a name.
  ui::Box unnamed;
  // FillBox refuses a skin whose deferred control has no name, since BuildDeferred can only find
  // one by name.
  EXPECT_FALSE(ui::WindowBuilder::FillBox(&unnamed, ui_test::DataDir() / "skins/deferred_unnamed.xml"));
}

}  // namespace
