#pragma once
// The picture viewer window: one picture at a time in its picture control
// (or an animated one in a plain image control), with zoom by wheel and
// buttons, the 1:1 size, quarter turns, panning by drag, maximise and
// restore, saving a copy, and previous and next over the host's list.
// Made and reused by ImagePreviewHost.

#include <ctime>
#include <memory>
#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {
class Box;
}  // namespace ui
class UiImageView;

class ImageViewForm : public ui::WindowImplBase {
 public:
  static constexpr int kMinWidth = 700;
  static constexpr int kMinHeight = 500;
  // Room around a fitted picture, and the picture control's margin.
  static constexpr int kFitMargin = 24;
  static constexpr int kViewMargin = 12;
  static constexpr int kScaleTipMs = 2000;

  ImageViewForm();
  ~ImageViewForm() override;

  std::wstring GetSkinFolder() override { return L"imageview"; }
  std::wstring GetSkinFile() override { return L"imageview.xml"; }
  std::wstring GetZIPFileName() const override { return L"imageview.zip"; }
  std::wstring GetWindowClassName() const override { return L"ImageViewForm"; }
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& class_name) override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // Shows a picture file; false only for an empty path.
  bool LoadPicture(bool resize, bool no_save, const std::wstring& path);
  // The picture's display size within the work area, and the margin the
  // window adds around it.
  void FitToWorkArea(int picture_width, int picture_height, int& width, int& height, int& margin) const;
  void ShowScaleTip(bool show);
  void UpdateToolBar();
  void UpdateNavigation();
  bool IsOverButtons(ui::CPoint client_point) const;

  // The proposed name of a saved copy at a local time, with the extension.
  static std::wstring SaveName(const std::tm& local, const std::wstring& extension);
  // The extension a copy of the picture keeps: its own, else the one of
  // its decoded kind.
  static std::wstring CopyExtension(const std::wstring& path);

 protected:
  LRESULT HitTest(ui::CPoint client_point) override;

 private:
  bool OnClicked(ui::EventArgs* args);
  void SaveCopy();
  void OnSaveChosen(const std::wstring& source, const std::wstring& target);
  // The look of the restored or the maximised window.
  void ApplySizeLook(bool maximized);
  bool IsOverDraggablePicture(ui::CPoint client_point) const;
  void ShowTipAfterFirstPaint();
  void SetPictureButtonsEnabled(bool enabled);

  ui::Control* back_image_ = nullptr;
  ui::Control* gif_image_ = nullptr;
  UiImageView* image_view_ = nullptr;
  ui::Control* close_btn_ = nullptr;
  ui::Control* close_btn_max_ = nullptr;
  ui::Box* scale_info_bg_ = nullptr;
  ui::Control* scale_info_ = nullptr;
  ui::Control* preimage_btn_ = nullptr;
  ui::Control* nextimage_btn_ = nullptr;
  ui::Box* tool_bar_ = nullptr;
  ui::Box* tool_bar_btns_ = nullptr;
  ui::Box* num_tip_bg_ = nullptr;
  ui::Control* num_info_ = nullptr;
  ui::Control* normal_btn_ = nullptr;
  ui::Control* max_btn_ = nullptr;
  ui::Control* restore_btn_ = nullptr;
  ui::Control* magnify_btn_ = nullptr;
  ui::Control* reduce_btn_ = nullptr;
  ui::Control* rotate_btn_ = nullptr;
  ui::Control* save_btn_ = nullptr;

  std::wstring path_;
  // Every control of the skin was found: only then do the handlers run.
  bool whole_ = false;
  bool dragging_ = false;
  // Screen coordinates.
  ui::CPoint last_pos_;
  bool pending_tip_ = false;
  std::unique_ptr<nbase::WeakCallbackFlag> tip_hide_;
};
