#pragma once
// One goods item of the shop's goods tab: its texts and a picture carousel
// that moves on by itself every 3 seconds, with a dot per picture that
// shows it at once. A click on a picture opens it in the picture viewer.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/shop_goods_record.h"

namespace nbase {
class WeakCallbackFlag;
}

namespace ui {

class TabBox;

class ShopGoodsListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Sizes before the display scale: a picture page, a dot, and the room
  // each dot takes in indicator_box.
  static constexpr int kPictureSize = 240;
  static constexpr int kDotSize = 10;
  static constexpr int kDotPitch = 20;
  static constexpr std::chrono::milliseconds kCarouselPeriod{3000};

  // Builds "order\shop_goods_list_item.xml" into the row.
  ShopGoodsListItemUI();
  // Drops the carousel's cancel flag, which stops its timer.
  ~ShopGoodsListItemUI() override;

  // Fills the row and starts its carousel. Pictures that are not here yet
  // are fetched, each once; an empty piece keeps a blank page.
  void SetGoods(ShopGoodsRecord goods);
  // count dots in indicator_box, the first one current.
  void BuildIndicators(int count);
  // Dot index in the strong colour, the others light.
  void ShowIndicator(int index);
  // A new cancel flag (ending the former timer) and a timer on it that
  // calls NextPicture every 3000 ms.
  void RestartCarousel();
  // The timer's tick: the next picture, after the last the first.
  void NextPicture();
  // A dot's click: that picture at once, the next tick 3000 ms later.
  bool ShowPicture(int index);
  // A picture's click: the file in the picture viewer.
  bool OpenPicture(const std::wstring& file);

  int GetShownIndex() const { return shown_; }
  int GetPictureCount() const { return static_cast<int>(picture_buttons_.size()); }
  const std::vector<Control*>& GetDotButtons() const { return dot_buttons_; }

 private:
  void ShowIndex(int index);

  TabBox* carousel_ = nullptr;
  std::vector<Control*> picture_buttons_;  // owned by carousel_
  std::vector<Control*> dot_buttons_;      // owned by indicator_box
  int shown_ = 0;
  std::unique_ptr<nbase::WeakCallbackFlag> carousel_flag_;
};

}  // namespace ui
