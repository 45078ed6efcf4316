#pragma once
// A box that shows one child at a time, chosen by index. Pages may
// cross-fade when the selection changes, and pages narrower than the box
// may stand in its middle.

#include <chrono>
#include <memory>

#include "framework/ui/box.h"

namespace nbase {
class WeakCallbackFlag;
}

namespace ui {

class TabBox : public Box {
 public:
  // How long a cross-fade takes, and how often it repaints meanwhile.
  static constexpr std::chrono::milliseconds kFadeDuration{250};
  static constexpr std::chrono::milliseconds kFadeFrame{16};

  TabBox();
  ~TabBox() override;
  std::wstring GetType() const override { return L"TabBox"; }

  int GetCurSel() const { return cur_sel_; }
  // False for an index outside the pages.
  bool SelectItem(int index);
  bool SelectItem(Control* page) { return SelectItem(GetItemIndex(page)); }

  // The former page fades out while the new one fades in (skin attribute
  // "fadeswitch"). Only in a window; elsewhere pages switch at once.
  void SetFadeSwitch(bool fade);
  bool IsFadeSwitch() const { return fade_switch_; }
  // Pages narrower than the box are centred horizontally within its
  // padding instead of standing at its left.
  void SetCenterPagesHorizontally(bool center);
  bool IsCenterPagesHorizontally() const { return center_pages_; }
  // True while the former page still fades out; it stays visible until
  // then but takes no input.
  bool IsFading() const { return fading_page_ != nullptr; }
  // The new page's opacity, 0 to 255; 255 when no fade runs.
  int GetFadeAlpha() const { return fade_alpha_; }

  bool AddAt(Control* control, std::size_t index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;
  void SetPos(UiRect rect) override;
  Control* FindControlAt(CPoint pt) override;

 protected:
  void DoInit() override;
  void PaintChildren(Render* render, const UiRect& paint_rect) override;
  void OnItemsChanged() override;

 private:
  void ShowOnly(int index);
  void StartFade(Control* former);
  void FadeStep();
  void EndFade();
  void CenterPages();

  int cur_sel_ = -1;
  int initial_sel_ = 0;
  bool fade_switch_ = false;
  bool center_pages_ = false;
  Control* fading_page_ = nullptr;  // a child, or null
  int fade_alpha_ = 255;
  std::chrono::steady_clock::time_point fade_start_;
  // Cancels the running fade's frames; replaced for each fade.
  std::unique_ptr<nbase::WeakCallbackFlag> fade_flag_;
};

}  // namespace ui
