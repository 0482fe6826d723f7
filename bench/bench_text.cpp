// Benchmark of one frame's status text (status line and full key help): rasterised by the
// GDI stand-in alone, and drawn whole by ShowStats through the font object into a memory
// device and presented, each against SDL2_ttf rendering the same lines with the same font
// file and size in the same run. As in the program, the status line's numbers (frame rate,
// position, speed) change every frame on every side.
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"
#include "shell/status.h"
#include "text/d3dx8core.h"

namespace {

using Clock = std::chrono::steady_clock;

// The help ShowStats adds after the status line, as code page 949 bytes.
const char kHelpText[] =
    "H   \xB5\xB5\xBF\xF2\xB8\xBB \xB2\xF4\xB1\xE2\n"
    "C   \xC0\xCE\xB0\xA3/\xC4\xC4 \xC1\xB6\xC1\xBE \xBC\xB1\xC5\xC3\n"
    "F1~F5   Player1\xBD\xC3\xC1\xA1\n"
    "F6~F9   Player2\xBD\xC3\xC1\xA1\n"
    "\xC8\xAD\xBB\xEC\xC5\xB0   \xB7\xD1/\xC7\xC7\xC4\xA1\n"
    "Z,X   \xBF\xE4\xBF\xEC\n"
    "Tab   \xB9\xDF\xBB\xE7\n"
    "Q,A   \xBC\xD3\xB5\xB5 \xC1\xB6\xC0\xFD";

// The player's state at frame `n`: every number of the status line moves each frame.
struct Status {
  float fps, x, y, z, speed;
};
Status StatusAt(int n) {
  const float t = static_cast<float>(n);
  return {1000.0f / static_cast<float>(1000 + n % 89), -10.0f + 0.37f * t, 0.011f * t,
          10.0f - 0.23f * t, 0.15f + 0.001f * static_cast<float>(n % 100)};
}

// The whole text of frame `n` as ShowStats composes it, status line then help.
std::string FrameText(int n) {
  const Status s = StatusAt(n);
  char line[96];
  std::snprintf(line, sizeof line, "%7.02f fps x%.4f y%.4f z%.4f v%.3f\n",
                static_cast<double>(s.fps), static_cast<double>(s.x), static_cast<double>(s.y),
                static_cast<double>(s.z), static_cast<double>(s.speed));
  return line + std::string(kHelpText);
}

// Median time of one call, in microseconds, over `rounds` rounds of `batch` calls.
double MedianMicros(const std::function<void()>& call, int rounds = 31, int batch = 40) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) call();
    const std::chrono::duration<double, std::micro> took = Clock::now() - start;
    samples.push_back(took.count() / batch);
  }
  std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
  return samples[rounds / 2];
}

// Median time of one call of each side, in microseconds: the sides take turns, one batch
// each a round, so a busy moment of the machine falls on all of them alike.
std::vector<double> InterleavedMedianMicros(const std::vector<std::function<void()>>& sides,
                                            int rounds = 31, int batch = 40) {
  std::vector<std::vector<double>> samples(sides.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t s = 0; s < sides.size(); ++s) {
      const auto start = Clock::now();
      for (int i = 0; i < batch; ++i) sides[s]();
      const std::chrono::duration<double, std::micro> took = Clock::now() - start;
      samples[s].push_back(took.count() / batch);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& side : samples) {
    std::nth_element(side.begin(), side.begin() + rounds / 2, side.end());
    medians.push_back(side[rounds / 2]);
  }
  return medians;
}

// Columns from the first to the last one with ink, in `rows` rows of `width` pixels.
int InkWidth(const uint32_t* pixels, int width, int rows, int pitch, uint32_t inkMask) {
  int first = width, last = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (pixels[y * pitch + x] & inkMask) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return last < first ? 0 : last - first + 1;
}

std::string FontFile() {
  std::string path;
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ko"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = (const char*)file;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

std::vector<std::string> Utf8Lines(const std::string& text) {
  std::vector<std::string> lines;
  const char* start = text.c_str();
  while (true) {
    const char* end = std::strchr(start, '\n');
    const std::string bytes(start, end ? end - start : std::strlen(start));
    std::vector<WCHAR> wide(bytes.size() + 1);
    const int n = MultiByteToWideChar(949, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      wide.data(), static_cast<int>(wide.size()));
    std::vector<char> utf8(bytes.size() * 3 + 1);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, nullptr);
    lines.emplace_back(utf8.data(), m);
    if (!end) break;
    start = end + 1;
  }
  return lines;
}

void Report(const char* name, double value, double goal) {
  std::printf("target %s %.3f %.3f %s\n", name, value, goal, value <= goal ? "met" : "missed");
}

}  // namespace

int main() {
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::SetAnsiCodePage(949);

  // SDL2_ttf with the same file at the pixel size whose line height matches our cell.
  const std::string file = FontFile();
  if (file.empty() || TTF_Init() != 0) {
    std::fprintf(stderr, "bench-text: no font file or SDL2_ttf\n");
    return 1;
  }
  TTF_Font* ttf = nullptr;
  for (int size = 8; size <= 24 && !ttf; ++size) {
    TTF_Font* candidate = TTF_OpenFont(file.c_str(), size);
    if (candidate && TTF_FontHeight(candidate) >= 16) {
      ttf = candidate;
    } else if (candidate) {
      TTF_CloseFont(candidate);
    }
  }
  if (!ttf) return 1;
  std::printf("font %s, SDL2_ttf line height %d\n", file.c_str(), TTF_FontHeight(ttf));
  // The help lines converted once; the status line composed and converted each frame.
  const std::vector<std::string> help = Utf8Lines(kHelpText);
  const SDL_Color white{255, 255, 255, 255};
  int sdlFrames = 0;
  auto sdlFrame = [&] {
    std::string text = FrameText(sdlFrames++);
    text.resize(text.find('\n'));
    SDL_FreeSurface(TTF_RenderUTF8_Blended(ttf, Utf8Lines(text)[0].c_str(), white));
    for (const std::string& line : help)
      SDL_FreeSurface(TTF_RenderUTF8_Blended(ttf, line.c_str(), white));
  };

  // GDI alone: measure and draw into a DIB section, as the renderer does each call.
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader =
      BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 640, -480, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontA(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, 0);
  SetTextColor(dc, 0xFFFFFF);
  int gdiFrames = 0;
  auto gdiFrame = [&] {
    const std::string text = FrameText(gdiFrames++);
    RECT r{0, 0, 620, 460};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT);
    for (LONG y = 0; y < r.bottom; ++y)
      std::memset(static_cast<char*>(bits) + y * 640 * 4, 0, static_cast<size_t>(r.right) * 4);
    DrawTextA(dc, text.c_str(), -1, &r, 0);
  };

  // The whole ShowStats call on the program's device, in a memory window.
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZarvekBench";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "ZarvekBench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
  if (FAILED(hrInit3D(hwnd)) || !pD3DXFont) {
    std::fprintf(stderr, "bench-text: no device or font\n");
    return 1;
  }
  // The frame rate ShowStats shows comes from the clock: a virtual one, moved by a little
  // over a second a frame, gives a new rate every frame.
  zd3d8::SetPresentPacing(false);
  zplatform::UseVirtualClock(1000);
  bHelp = 1;
  int statsFrames = 0;
  // ShowStats with its text queued only, as first measured (a diagnostic now).
  auto queueFrame = [&] {
    const Status s = StatusAt(statsFrames);
    zplatform::AdvanceClock(1000 + static_cast<DWORD>(statsFrames++ % 89));
    ObjectInfo[kPlayer1].position = D3DXVECTOR3(s.x, s.y, s.z);
    ObjectInfo[kPlayer1].speed = s.speed;
    pd3dDevice->BeginScene();
    ShowStats();
    pd3dDevice->EndScene();
  };
  // The whole call as the program makes it: a cleared frame, new numbers, ShowStats, then
  // the present that turns the queued quads into pixels; less the same frame without text.
  auto statsFrame = [&] {
    pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    queueFrame();
    pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  };
  auto emptyFrame = [&] {
    pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    pd3dDevice->BeginScene();
    pd3dDevice->EndScene();
    pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  };

  // Before timing: two presented frames show the status line, and it differs between them.
  auto statusRows = [&] {
    std::vector<uint32_t> rows;
    if (const zplatform::Frame* shown = zplatform::LastPresentedFrame(hwnd))
      for (int y = 10; y < 26 && y < shown->height; ++y)
        rows.insert(rows.end(), shown->pixels.begin() + y * shown->width,
                    shown->pixels.begin() + (y + 1) * shown->width);
    return rows;
  };
  for (int i = 0; i < 5; ++i) statsFrame();
  const std::vector<uint32_t> before = statusRows();
  statsFrame();
  const std::vector<uint32_t> after = statusRows();
  const bool drawn =
      std::any_of(after.begin(), after.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
  if (!drawn || before == after) {
    std::fprintf(stderr, "bench-text: the status line does not reach the presented pixels\n");
    return 1;
  }

  // Before timing: SDL2_ttf and the GDI stand-in draw the same lines of one frame's text, the
  // same font at the same size: every line has ink on both sides, and each line's inked
  // width agrees within a tenth (the two rasterisers place glyphs a little differently).
  {
    const std::string text = FrameText(0);
    RECT r{0, 0, 620, 460};
    DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT);
    std::memset(bits, 0, 640 * 480 * 4);
    DrawTextA(dc, text.c_str(), -1, &r, 0);
    const std::vector<std::string> lines = Utf8Lines(text);
    const int lineHeight = static_cast<int>(r.bottom) / static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SDL_Surface* surface = TTF_RenderUTF8_Blended(ttf, lines[i].c_str(), white);
      SDL_Surface* argb =
          surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
      const int sdlInk = argb ? InkWidth(static_cast<const uint32_t*>(argb->pixels), argb->w,
                                         argb->h, argb->pitch / 4, 0xFF000000u)
                              : 0;
      SDL_FreeSurface(argb);
      SDL_FreeSurface(surface);
      const int gdiInk = InkWidth(static_cast<const uint32_t*>(bits) + i * lineHeight * 640, 640,
                                  lineHeight, 640, 0x00FFFFFFu);
      if (sdlInk == 0 || gdiInk == 0 || std::abs(sdlInk - gdiInk) * 10 > sdlInk) {
        std::fprintf(stderr, "bench-text: line %zu is %d pixels wide with SDL2_ttf, %d with GDI\n",
                     i + 1, sdlInk, gdiInk);
        return 1;
      }
    }
  }

  // Warm up every path (glyph caches, converters, textures), then measure interleaved.
  for (int i = 0; i < 20; ++i) {
    sdlFrame();
    gdiFrame();
    statsFrame();
    emptyFrame();
  }
  const std::vector<double> medians =
      InterleavedMedianMicros({sdlFrame, gdiFrame, statsFrame, emptyFrame});
  const double sdl = medians[0], gdi = medians[1], presented = medians[2], empty = medians[3];
  const double stats = presented - empty;

  // Diagnostics, not targets: ShowStats with its quads only queued, and the back buffer lock
  // that rasterises them at once without a present.
  IDirect3DSurface8* backBuffer = nullptr;
  pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  auto flush = [&] {
    D3DLOCKED_RECT locked;
    if (backBuffer && SUCCEEDED(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
      backBuffer->UnlockRect();
  };
  flush();
  const double queued = MedianMicros(queueFrame);
  std::vector<double> flushes;
  for (int i = 0; i < 301; ++i) {
    queueFrame();
    const auto start = Clock::now();
    flush();
    flushes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(flushes.begin(), flushes.begin() + 150, flushes.end());
  const double rasterising = flushes[150];
  if (backBuffer) backBuffer->Release();
  const double anchor = sdl;

  std::printf("sdl2_ttf frame: %.1f us\n", anchor);
  std::printf("gdi rasterising: %.1f us\n", gdi);
  std::printf(
      "ShowStats to the pixels: %.1f us (a presented frame with it %.1f us, without %.1f us)\n",
      stats, presented, empty);
  std::printf("ShowStats queued only: %.1f us, its quads rasterised: %.1f us\n", queued,
              rasterising);
  Report("text_raster_vs_sdl2_ttf", gdi / anchor, 0.3);
  Report("show_stats_vs_sdl2_ttf", stats / anchor, 0.5);

  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  pD3DXFont->Release();
  DeleteObject(hFont);
  pd3dDevice->Release();
  pD3D->Release();
  TTF_CloseFont(ttf);
  TTF_Quit();
  return 0;
}
