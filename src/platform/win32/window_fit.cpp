// Where a presented frame goes in a window of another shape: scaled as large as it fits
// without changing its proportions, centred, the rest left to black bars.
#include "platform/win32/window_internal.h"

namespace zplatform {

FitRect FitKeepingAspect(int sourceWidth, int sourceHeight, int areaWidth, int areaHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
    return FitRect{0, 0, 0, 0};
  // Compared as cross products in 64 bits: no rounding decides which side is the limit.
  const int64_t wide = int64_t{areaWidth} * sourceHeight;
  const int64_t tall = int64_t{areaHeight} * sourceWidth;
  int width = areaWidth, height = areaHeight;
  if (wide > tall)  // the area is wider than the frame: bars left and right
    width = static_cast<int>((tall + sourceHeight / 2) / sourceHeight);
  else if (tall > wide)  // taller: bars above and below
    height = static_cast<int>((wide + sourceWidth / 2) / sourceWidth);
  return FitRect{(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

}  // namespace zplatform
