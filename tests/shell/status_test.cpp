// Tests of the status line and help panel: the composed text, the frame-rate intervals,
// and cutting text that does not fit the buffer.
#include "shell/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"
#include "text/d3dx8core.h"

namespace {

// Records what ShowStats asks the font to draw.
struct RecordingFont final : ID3DXFont {
  struct Call {
    std::string text;
    INT count;
    RECT rect;
    DWORD format;
    D3DCOLOR colour;
  };
  std::vector<Call> calls;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetLogFont(LOGFONTA*) override { return D3DERR_INVALIDCALL; }
  HRESULT Begin() override { return S_OK; }
  INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR colour) override {
    calls.push_back({text, count, *rect, format, colour});
    return 16;
  }
  INT DrawTextW(LPCWSTR, INT, LPRECT, DWORD, D3DCOLOR) override { return 0; }
  HRESULT End() override { return S_OK; }
  HRESULT OnLostDevice() override { return S_OK; }
  HRESULT OnResetDevice() override { return S_OK; }
};

// The hint and the key help as code page 949 bytes.
const std::string kHint = "H   \xB5\xB5\xBF\xF2\xB8\xBB \xBA\xB8\xB1\xE2";
const std::string kHelp =
    "H   \xB5\xB5\xBF\xF2\xB8\xBB \xB2\xF4\xB1\xE2\n"
    "C   \xC0\xCE\xB0\xA3/\xC4\xC4 \xC1\xB6\xC1\xBE \xBC\xB1\xC5\xC3\n"
    "F1~F5   Player1\xBD\xC3\xC1\xA1\n"
    "F6~F9   Player2\xBD\xC3\xC1\xA1\n"
    "\xC8\xAD\xBB\xEC\xC5\xB0   \xB7\xD1/\xC7\xC7\xC4\xA1\n"
    "Z,X   \xBF\xE4\xBF\xEC\n"
    "Tab   \xB9\xDF\xBB\xE7\n"
    "Q,A   \xBC\xD3\xB5\xB5 \xC1\xB6\xC0\xFD";

// The tick times the single-precision 0.001, rounded once: the long double product of a
// 32-bit tick and a 24-bit mantissa is exact.
float Seconds(DWORD tick) {
  return static_cast<float>(static_cast<long double>(tick) * static_cast<long double>(0.001f));
}

// The rate and its interval live in ShowStats between calls, so one test program checks
// them in order, driving the virtual clock.
class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    pD3DXFont = &font;
    ObjectInfo[kPlayer1].position = D3DXVECTOR3(-10.0f, 0.0f, 10.0f);
    ObjectInfo[kPlayer1].speed = 0.15f;
    bHelp = 0;
  }
  void TearDown() override {
    pD3DXFont = nullptr;
    zplatform::UseRealClock();
  }
  std::string FrameAt(DWORD tick) {
    zplatform::UseVirtualClock(tick);
    ShowStats();
    return font.calls.back().text;
  }
  // The rate as the status line shows it.
  static std::string Rate(const std::string& text) { return text.substr(0, 7); }

  RecordingFont font;
};

TEST_F(Status, RateIsMeasuredOverIntervalsOfMoreThanOneSecond) {
  const DWORD start = 100000;
  FrameAt(start);  // the first frame updates the rate from the machine's uptime
  // 62 frames within the second keep the shown rate; the 63rd, 1.05 s after the update,
  // gives 63 frames / 1.05 s.
  const std::string shown = Rate(FrameAt(start + 16));
  for (DWORD i = 2; i <= 62; ++i) EXPECT_EQ(Rate(FrameAt(start + i * 16)), shown) << i;
  const DWORD update = start + 1050;
  EXPECT_EQ(Rate(FrameAt(update)), "  60.00");

  // A frame exactly one second (in the single-precision time) after the update does not
  // update; the next one after it does, counting every frame of the interval.
  DWORD frames = 1;
  for (DWORD tick = update + 990; tick < update + 1010; ++tick) {
    if (Seconds(tick) - Seconds(update) == 1.0f) {
      EXPECT_EQ(Rate(FrameAt(tick)), "  60.00");
      ++frames;
      break;
    }
  }
  EXPECT_EQ(Rate(FrameAt(update + 2000)), frames == 2 ? "   1.00" : "   0.50");
}

// Past 2^24 ms a tick no longer fits a float: converting it first and then multiplying
// rounds twice, and the times (so the rates and the frames that update them) drift.
TEST_F(Status, TimeIsTheTickTimesAThousandthRoundedOnce) {
  struct Case {
    DWORD update, next;  // a rate update, then 62 frames and one 1.05 s later
    float updateSeconds;
    const char* rate;
  };
  const Case cases[] = {
      // Twice rounded: 16777.217 and 59.84.
      {16777217, 16778267, 16777.219f, "  60.07"},
      // Twice rounded: 20000.0 and 59.84.
      {20000001, 20001051, 20000.002f, "  59.96"},
      // Half-second steps; twice rounded: 4294000.5 and 63.00.
      {4294000001u, 4294001051u, 4294000.0f, "  42.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    EXPECT_EQ(Seconds(c.update), c.updateSeconds);
    FrameAt(c.update);
    for (DWORD i = 1; i <= 62; ++i) FrameAt(c.update + i * 16);
    EXPECT_EQ(Rate(FrameAt(c.next)), c.rate);
  }
}

TEST_F(Status, TextOfTheStatusLineAndHelp) {
  struct Case {
    int32_t help;
    std::string tail;
    int lines;
  };
  const Case cases[] = {{0, kHint, 2}, {1, kHelp, 9}};
  for (const Case& c : cases) {
    bHelp = c.help;
    const std::string text = FrameAt(5000000);
    const std::string status = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(status.substr(7), " fps x-10.0000 y0.0000 z10.0000 v0.150\n");
    EXPECT_EQ(text.substr(status.size()), c.tail);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, c.lines);
    const RecordingFont::Call& call = font.calls.back();
    EXPECT_EQ(call.count, -1);
    EXPECT_EQ(call.rect.left, 10);
    EXPECT_EQ(call.rect.top, 10);
    EXPECT_EQ(call.rect.right, 630);
    EXPECT_EQ(call.rect.bottom, 470);
    EXPECT_EQ(call.format, 0u);
    EXPECT_EQ(call.colour, 0xFFFFFFFFu);
  }
  EXPECT_EQ(kHelp.size(), 132u);
}

TEST_F(Status, TextThatDoesNotFitIsCutAtACharacterBoundary) {
  bHelp = 1;
  struct Case {
    float coordinate;
  };
  // Coordinates long enough to push the help, and then the status line itself, past the
  // 200-byte buffer.
  const Case cases[] = {{1e9f}, {1e12f}, {1.2345e14f}, {1e20f}, {3e38f}};
  for (const Case& c : cases) {
    ObjectInfo[kPlayer1].position = D3DXVECTOR3(c.coordinate, -c.coordinate, c.coordinate);
    const std::string text = FrameAt(5000000);
    EXPECT_LE(text.size(), 199u) << c.coordinate;
    // What is kept is the start of the whole text.
    const std::string status = text.substr(0, text.find('\n') + 1);
    const std::string full = status + kHelp;
    if (text.find('\n') != std::string::npos) {
      EXPECT_EQ(full.compare(0, text.size(), text), 0) << c.coordinate;
    }
    // No two-byte character is cut in half.
    size_t i = 0;
    while (i < text.size()) i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
    EXPECT_EQ(i, text.size()) << c.coordinate;
  }
}

TEST_F(Status, NoFontMeansNoText) {
  pD3DXFont = nullptr;
  zplatform::UseVirtualClock(1000);
  ShowStats();
  EXPECT_TRUE(font.calls.empty());
}

}  // namespace
