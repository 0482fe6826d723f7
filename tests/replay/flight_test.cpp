// A scripted flight recorded while the program runs here, in this process, on the memory
// back-end (keys, shots, a hit, view changes, the help and the computer pilot toggled), then
// replayed by zarvek-capture in a process of its own: every frame must come out with the same
// pixels.
#include "flight/flight.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/seam.h"
#include "png_write.h"
#include "replay/replay.h"
#include "shell/shell.h"
#include "tool_runs.h"

namespace {

// OnPeek advances the virtual clock by this much once per drawn frame, so consecutive frames are
// always 16 ms apart.
constexpr DWORD kMsPerFrame = 16;
// Cap on the flight: WM_CLOSE is posted at this frame even if no hit has happened.
constexpr unsigned kMaxFrames = 600;
// How long the flight keeps going after the first frame that shows a hit.
constexpr unsigned kFramesAfterHit = 30;
// Frame of the F7 press, the last scripted key; the flight must reach it before it may end.
constexpr unsigned kLastScriptedFrame = 170;

// The keys of the flight, by frame: what each poll of that frame answers.
struct Hold {
  int vk;
  unsigned first, last;  // frames, inclusive
};
// Frames count from 1, as g_dwFramesDrawn + 1. Holds may overlap, as Tab does with the arrows,
// 'Q', 'Z' and 'A'. For each key, the first Hold whose range contains the frame decides.
const Hold kScript[] = {
    {VK_F3, 5, 5},      {'H', 20, 20},
    {'H', 40, 40},      {VK_F5, 60, 60},
    {'C', 80, 80},      {VK_TAB, 85, 140},
    {VK_LEFT, 90, 105}, {VK_UP, 100, 115},
    {'Q', 95, 110},     {'Z', 120, 130},
    {'A', 125, 128},    {'C', 150, 150},
    {VK_F2, 160, 160},  {VK_F7, kLastScriptedFrame, kLastScriptedFrame},
};

// State shared by the key query and the peek hook, both called from inside WinMain. After WinMain
// returns, it holds the facts the test checks.
struct ScriptedFlight {
  std::string pngDir;
  std::set<int> views;
  bool helpShown = false;
  bool flownByHand = false;
  // 0 means no hit seen yet; it is set only once, to the first frame showing one.
  unsigned hitFrame = 0;
  unsigned frames = 0;
  unsigned lastPollFrame = 0;
  std::set<int> heldThisFrame;  // H and C read down once a frame, then up: one press each

  bool KeyDown(int vk) {
    // The poll belongs to the frame being drawn, one past the count of frames already drawn.
    const unsigned frame = g_dwFramesDrawn + 1;
    // The first poll of a new frame forgets which one-press keys were already answered.
    if (frame != lastPollFrame) {
      lastPollFrame = frame;
      heldThisFrame.clear();
    }
    for (const Hold& h : kScript)
      if (h.vk == vk && frame >= h.first && frame <= h.last) {
        if (vk != 'H' && vk != 'C') return true;
        // insert reports true only the first time in a frame, so H and C read down on one poll and
        // up on every later poll of that frame.
        return heldThisFrame.insert(vk).second;
      }
    return false;
  }

  void OnPeek() {
    // Peeks happen many times per frame; only the first peek after a new frame was drawn does any
    // work.
    if (g_dwFramesDrawn == frames) return;
    frames = g_dwFramesDrawn;
    const zplatform::Frame* image = zplatform::LastPresentedFrame(nullptr);
    ASSERT_NE(image, nullptr);
    char name[32];
    // Names like /frame-0007.png, the same pattern the comparison loop reads back for both sides.
    std::snprintf(name, sizeof(name), "/frame-%04u.png", frames);
    std::string error;
    ASSERT_TRUE(WritePngArgb(pngDir + name, image->pixels.data(), image->width, image->height,
                             image->width, false, &error))
        << error;
    views.insert(CamMode);
    helpShown = helpShown || bHelp != 0;
    flownByHand = flownByHand || bPlayByCom == 0;
    for (const _ObjectInfo& craft : ObjectInfo)
      if (!hitFrame && (craft.stateFlags & kHitEffect)) hitFrame = frames;
    // Example: a hit at frame 150 ends the flight at 180; a hit at 100 still runs to frame 170.
    const bool enough =
        hitFrame && frames >= kLastScriptedFrame && frames >= hitFrame + kFramesAfterHit;
    if (enough || frames >= kMaxFrames)
      zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
    zplatform::AdvanceClock(kMsPerFrame);
  }
};

// Reads any PNG as 8-bit RGB, so an alpha channel does not enter the byte comparison. It returns
// false if the header or the pixels cannot be read.
bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE uses the format just set, so the buffer is 3 bytes per pixel.
  rgb->resize(PNG_IMAGE_SIZE(image));
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

TEST(RecordedFlightTest, ReplayDrawsEveryFrameWithTheSamePixels) {
  const std::string dir = WorkDir("flight");
  ScriptedFlight flight;
  flight.pngDir = dir + "/recorded";
  mkdir(flight.pngDir.c_str(), 0755);
  const std::string file = dir + "/flight.rec";

  char old[4096];
  ASSERT_EQ(getcwd(old, sizeof(old)), old);
  // The program runs from the run directory, where its model and image files are.
  ASSERT_EQ(chdir(ZARVEK_RUN_DIR), 0);
  zplatform::SelectBackend(zplatform::Backend::Memory);
  // The virtual clock starts at a fixed 5000, so recorded times depend only on the frame count.
  zplatform::UseVirtualClock(5000);
  zplatform::UseScriptedKeys(true);
  zplatform::SetScriptedKeyQuery([&](int vk) { return flight.KeyDown(vk); });
  zplatform::SetPeekHook([&] { flight.OnPeek(); });
  std::string error;
  ASSERT_TRUE(zreplay::BeginRecording(file, 3, &error)) << error;
  // The whole scripted flight runs in this process and returns when the posted WM_CLOSE ends the
  // program.
  const int code = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  // Recording ends and the hooks, keys and working directory are restored before any assertion. A
  // failure below then cannot leave the process with hooks pointing into this local flight.
  const bool recorded = zreplay::EndRecording(&error);
  zplatform::SetPeekHook(nullptr);
  zplatform::SetScriptedKeyQuery(nullptr);
  zplatform::UseScriptedKeys(false);
  ASSERT_EQ(chdir(old), 0);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(recorded) << error;

  // The flight did what it was scripted for.
  EXPECT_NE(flight.hitFrame, 0u) << "no hit in " << flight.frames << " frames";
  EXPECT_EQ(flight.views, (std::set<int>{1, 2, 3, 5, 7}));
  EXPECT_TRUE(flight.helpShown);
  EXPECT_TRUE(flight.flownByHand);

  zreplay::Recording recording;
  ASSERT_TRUE(zreplay::LoadRecording(file, &recording, &error)) << error;
  // One recorded input frame per frame the peek hook saw.
  ASSERT_EQ(recording.frames.size(), flight.frames);
  EXPECT_EQ(recording.seed, 3);

  const std::string replayDir = dir + "/replayed";
  // The replay runs in a separate process, so none of this process's state can reach it.
  const CommandResult replay =
      RunCommand(std::string("'" ZARVEK_CAPTURE "' --replay '") + file + "' --frames 1-" +
                     std::to_string(flight.frames) + " --out '" + replayDir + "'",
                 dir + "/replay.log");
  ASSERT_EQ(replay.code, 0) << replay.output;
  EXPECT_NE(replay.output.find("the last frame matches the recording"), std::string::npos)
      << replay.output;

  for (unsigned frame = 1; frame <= flight.frames; ++frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%04u.png", frame);
    std::vector<uint8_t> a, b;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    ASSERT_TRUE(ReadPng(flight.pngDir + name, &a, &aw, &ah)) << frame;
    ASSERT_TRUE(ReadPng(replayDir + name, &b, &bw, &bh)) << frame;
    ASSERT_EQ(aw, bw);
    ASSERT_EQ(ah, bh);
    ASSERT_TRUE(a == b) << "frame " << frame << " differs from the recorded one";
  }
  // Reached only when every ASSERT above passed, so a failing run keeps its PNGs and logs.
  std::filesystem::remove_all(dir);
}

}  // namespace
