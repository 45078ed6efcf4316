/*
 * Holds the process display scale and scales integers by it, rounding as MulDiv does.
 */
#include "framework/ui/dpi_manager.h"

#include "framework/ui/font_table.h"
#include "framework/ui/win_defs.h"

// Rounds half away from zero in 64 bits: MulDiv(5, 150, 100) is (750 + 50) / 100 = 8, and
// MulDiv(-5, 150, 100) is -8. A zero denominator gives -1.
int MulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = static_cast<long long>(value) * numerator;
  long long half = (denominator > 0 ? denominator : -denominator) / 2;
  bool negative = (product < 0) != (denominator < 0);
  long long magnitude = (product < 0 ? -product : product);
  long long den = denominator < 0 ? -denominator : denominator;
  long long result = (magnitude + half) / den;
  return static_cast<int>(negative ? -result : result);
}

namespace ui {

DpiManager* DpiManager::GetInstance() {
  static DpiManager manager;
  return &manager;
}

bool DpiManager::SetScale(int percent) {
  if (percent < 50 || percent > 400) return false;
  // Cached font descriptions hold sizes that are already scaled, so a new scale must drop them.
  if (scale_ != percent) FontTable::Instance().Clear();  // font sizes follow the scale
  scale_ = percent;
  return true;
}

// 144 dpi gives (14400 + 48) / 96 = 150. Zero or negative dpi means 100.
int DpiManager::ScaleFromDpi(int dpi) { return dpi <= 0 ? 100 : MulDiv(dpi, 100, 96); }

int DpiManager::ScaleInt(int value) const {
  int scale = GetScale();
  if (scale == 100) return value;
  return MulDiv(value, scale, 100);
}

}  // namespace ui
