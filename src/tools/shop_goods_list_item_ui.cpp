/*
 * A list row for one goods item. SetGoods writes the texts into labels and rebuilds the picture
 * carousel: one fixed-size button page per picture piece and one dot per page, then it starts the
 * timer. The timer tick, a dot click and a first show all go through ShowIndex. ShowIndex selects
 * the page, records shown_, recolours the dots and restarts the timer, so the next automatic move
 * is a full period away. The timer hangs on carousel_flag_, and replacing or destroying that flag
 * ends the former timer.
 */
#include "tools/shop_goods_list_item_ui.h"

#include <system_error>

#include "framework/base/callback.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/button.h"
#include "framework/ui/tab_box.h"
#include "media/image_preview_host.h"
#include "tools/goods_picture.h"
#include "tools/tools_row.h"

namespace ui {

namespace {

// The separator between picture addresses in the record's images text.
constexpr const wchar_t* kSeparator = L",";
// Colour names for the current dot and for the other dots.
constexpr const wchar_t* kCurrentColor = L"indicators_3";
constexpr const wchar_t* kOtherColor = L"indicators_1";

}  // namespace

// The row's controls come from the template before any SetGoods call looks them up.
ShopGoodsListItemUI::ShopGoodsListItemUI() { BuildToolsRow(this, L"order\\shop_goods_list_item.xml"); }

ShopGoodsListItemUI::~ShopGoodsListItemUI() = default;

// Integer fields are shown in decimal through to_wstring. A label the template lacks is skipped.
void ShopGoodsListItemUI::SetGoods(ShopGoodsRecord goods) {
  const struct {
    const wchar_t* name;
    std::wstring text;
  } texts[] = {
      {L"order_name", nbase::UTF8ToUTF16(goods.name)},
      {L"market_price", nbase::UTF8ToUTF16(goods.marketPrice)},
      {L"single_price", nbase::UTF8ToUTF16(goods.singlePrice)},
      {L"supply_price", nbase::UTF8ToUTF16(goods.supplyPrice)},
      {L"offical_price", nbase::UTF8ToUTF16(goods.officalPrice)},
      {L"good_type", std::to_wstring(goods.goodType)},
      {L"status", std::to_wstring(goods.status)},
      {L"inventory_amount", std::to_wstring(goods.inventory)},
      {L"inventory_manager", std::to_wstring(goods.inventoryManner)},
  };
  for (const auto& text : texts) {
    if (Control* label = FindRowControlUntyped(this, text.name)) label->SetText(text.text);
  }

  // Without a carousel there are no pictures, no dots and no timer.
  carousel_ = FindRowControl<TabBox>(this, L"carousel");
  if (!carousel_) return;
  carousel_->SetFadeSwitch(true);
  carousel_->SetCenterPagesHorizontally(true);

  // Pages and picture_buttons_ are cleared together, because GetPictureCount counts the vector and
  // must match the carousel's pages.
  carousel_->RemoveAll();
  picture_buttons_.clear();
  // An empty piece still gets a page, which stays blank.
  for (const GoodsPicturePiece& piece : SplitGoodsPictures(nbase::UTF8ToUTF16(goods.images), kSeparator)) {
    auto* button = new Button;
    button->SetFixedWidth(kPictureSize);
    button->SetFixedHeight(kPictureSize);
    button->SetNoFocus();
    button->SetName(L"carousel");
    const std::wstring file = nbase::UTF8ToUTF16(piece.file.u8string());
    // The button pointer is captured raw; the callback handed to the fetch is tied to the button
    // through its ToWeakCallback.
    auto show = [button, file](bool ok) {
      if (ok) button->SetBkImage(file);
    };
    // A copy that cannot be had leaves its page blank.
    if (RequestGoodsPicture(piece.address, button->ToWeakCallback(show)) == GoodsPictureState::kReady) show(true);
    // The click takes the local path even before the copy exists; OpenPicture checks for the file.
    button->AttachClick(ToWeakCallback([this, file](EventArgs*) { return OpenPicture(file); }));
    carousel_->Add(button);
    picture_buttons_.push_back(button);
  }
  // Also runs with zero pictures, so dots from an earlier SetGoods are removed.
  BuildIndicators(static_cast<int>(picture_buttons_.size()));
  if (!picture_buttons_.empty()) {
    shown_ = 0;
    carousel_->SelectItem(0);
    ShowIndicator(0);
  }
  // The timer is started even with no pictures; NextPicture then returns at once.
  RestartCarousel();
}

// A click on dot i shows picture i. The box width is the pitch times the count: for 3 dots it is
// 20 × 3 = 60, which is each 10-wide dot plus its 5 + 5 side margins.
void ShopGoodsListItemUI::BuildIndicators(int count) {
  auto* box = dynamic_cast<Box*>(FindSubControl(L"indicator_box"));
  if (!box) return;
  box->RemoveAll();
  dot_buttons_.clear();
  for (int i = 0; i < count; ++i) {
    auto* dot = new Button;
    dot->SetName(L"indicator_btn");
    dot->SetFixedWidth(kDotSize);
    dot->SetFixedHeight(kDotSize);
    dot->SetBorderRound(CSize(5, 5));
    dot->SetMargin(UiRect(5, 0, 5, 0));
    dot->SetBkColor(i == 0 ? kCurrentColor : kOtherColor);
    dot->AttachClick(ToWeakCallback([this, i](EventArgs*) { return ShowPicture(i); }));
    box->Add(dot);
    dot_buttons_.push_back(dot);
  }
  box->SetFixedWidth(kDotPitch * count);
}

// Only dots whose colour changes are set again. An index outside the dots leaves all of them
// light.
void ShopGoodsListItemUI::ShowIndicator(int index) {
  for (std::size_t i = 0; i < dot_buttons_.size(); ++i) {
    const wchar_t* color = static_cast<int>(i) == index ? kCurrentColor : kOtherColor;
    if (dot_buttons_[i]->GetBkColor() != color) dot_buttons_[i]->SetBkColor(color);
  }
}

// Assigning the new flag destroys the former one, which cancels the former repeating task, so a
// row has at most one live timer.
void ShopGoodsListItemUI::RestartCarousel() {
  carousel_flag_ = std::make_unique<nbase::WeakCallbackFlag>();
  nbase::ThreadManager::PostRepeatedTask(nbase::kThreadUI, carousel_flag_->GetWeakFlag(),
                                         carousel_flag_->ToWeakCallback([this] { NextPicture(); }), kCarouselPeriod);
}

// The index wraps: with 3 pictures and shown_ at 2, the next is (2 + 1) % 3 = 0.
void ShopGoodsListItemUI::NextPicture() {
  const int count = GetPictureCount();
  if (count == 0) return;
  ShowIndex((shown_ + 1) % count);
}

// An out-of-range index is ignored. Returns true in every case.
bool ShopGoodsListItemUI::ShowPicture(int index) {
  if (index >= 0 && index < GetPictureCount()) ShowIndex(index);
  return true;
}

// Restarting here gives a dot click the full 3000 ms before the next automatic move.
void ShopGoodsListItemUI::ShowIndex(int index) {
  if (carousel_) carousel_->SelectItem(index);
  shown_ = index;
  ShowIndicator(index);
  RestartCarousel();
}

// The path goes through UTF-8 to a filesystem path, and the error_code overload reports a failed
// check instead of throwing.
bool ShopGoodsListItemUI::OpenPicture(const std::wstring& file) {
  std::error_code error;
  // A blank page (an empty piece, or a copy not had yet) has nothing to open.
  if (file.empty() || !std::filesystem::is_regular_file(std::filesystem::u8path(nbase::UTF16ToUTF8(file)), error)) {
    return true;
  }
  ImagePreviewHost::Instance()->Show(file, true, false, L"");
  return true;
}

}  // namespace ui
