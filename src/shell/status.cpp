// The status line and help panel. The frame rate is measured over intervals of just over
// one second; the text block (status line, then the hint or the full key help, in code
// page 949) is composed in a fixed buffer every frame and drawn with the text font.
#include "shell/status.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "flight/flight.h"
#include "shell/shell.h"
#include "text/d3dx8core.h"

namespace {

constexpr size_t kTextSize = 200;

// "H   도움말 보기" and the eight lines of key help, as code page 949 bytes.
constexpr char kHelpHint[] = "H   \xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xB1\xE2";
constexpr char kHelpFull[] =
    "H   \xB5\xB5\xBF\xF2\xB8\xBB \xB2\xF4\xB1\xE2\n"
    "C   \xC0\xCE\xB0\xA3/\xC4\xC4 \xC1\xB6\xC1\xBE \xBC\xB1\xC5\xC3\n"
    "F1~F5   Player1\xBD\xC3\xC1\xA1\n"
    "F6~F9   Player2\xBD\xC3\xC1\xA1\n"
    "\xC8\xAD\xBB\xEC\xC5\xB0   \xB7\xD1/\xC7\xC7\xC4\xA1\n"
    "Z,X   \xBF\xE4\xBF\xEC\n"
    "Tab   \xB9\xDF\xBB\xE7\n"
    "Q,A   \xBC\xD3\xB5\xB5 \xC1\xB6\xC0\xFD";

// Text cut at the end of the buffer must not end in the first byte of a two-byte
// character: walk the characters and drop a lone lead byte.
void DropBrokenTail(char* text) {
  size_t i = 0, last = 0;
  const size_t n = std::strlen(text);
  while (i < n) {
    last = i;
    i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
  }
  if (i > n) text[last] = '\0';
}

// The tick count in seconds: the exact product of the tick and the single-precision 0.001,
// rounded once to single precision. 0.001f is 0x83126F * 2^-33, so the product is that
// integer times the tick (below 2^56, exact in 64 bits), converted to float in one
// rounding and scaled by the power of two, which is exact. Converting the tick to float
// first would round twice once it passes 2^24.
float TickSeconds(DWORD tick) {
  constexpr uint64_t kMantissa = 0x83126F;
  static_assert(static_cast<float>(kMantissa) / 8589934592.0f == 0.001f);
  const auto product = static_cast<int64_t>(uint64_t{tick} * kMantissa);
  return std::ldexp(static_cast<float>(product), -33);
}

}  // namespace

void ShowStats() {
  static DWORD dwFrames = 0;
  static float fLastTime = 0.0f;
  static float fFPS = 0.0f;

  const float fTime = TickSeconds(GetTickCount());
  ++dwFrames;
  if (fTime - fLastTime > 1.0f) {
    fFPS = static_cast<float>(dwFrames) / (fTime - fLastTime);
    fLastTime = fTime;
    dwFrames = 0;
  }

  // The status line, then the help after it; both are cut, never written past the end.
  char szText[kTextSize];
  const _ObjectInfo& player = ObjectInfo[kPlayer1];
  const int status = std::snprintf(
      szText, sizeof(szText), "%7.02f fps x%.4f y%.4f z%.4f v%.3f\n", static_cast<double>(fFPS),
      static_cast<double>(player.position.x), static_cast<double>(player.position.y),
      static_cast<double>(player.position.z), static_cast<double>(player.speed));
  if (status >= 0 && static_cast<size_t>(status) < sizeof(szText) - 1) {
    const size_t used = static_cast<size_t>(status);
    const int help =
        std::snprintf(szText + used, sizeof(szText) - used, "%s", bHelp ? kHelpFull : kHelpHint);
    if (help >= 0 && static_cast<size_t>(help) >= sizeof(szText) - used) DropBrokenTail(szText);
  }

  if (!pD3DXFont) return;
  RECT rc{10, 10, 630, 470};
  pD3DXFont->DrawTextA(szText, -1, &rc, 0, 0xFFFFFFFF);
}
