#pragma once
// One process-wide display scale in percent. Sizes from skins and from code
// are value * scale / 100, rounded as MulDiv rounds, while scaling is on.

namespace ui {

class DpiManager {
 public:
  static DpiManager* GetInstance();

  bool IsAdaptDPI() const { return adapt_; }
  void SetAdaptDPI(bool adapt) { adapt_ = adapt; }
  int GetScale() const { return adapt_ ? scale_ : 100; }
  // Percent, 100 = no scaling. Values outside 50..400 are refused.
  bool SetScale(int percent);
  // The scale from a display DPI (96 = 100 %).
  static int ScaleFromDpi(int dpi);

  int ScaleInt(int value) const;
  void ScaleSize(int& cx, int& cy) const {
    cx = ScaleInt(cx);
    cy = ScaleInt(cy);
  }

 private:
  bool adapt_ = true;
  int scale_ = 100;
};

}  // namespace ui
