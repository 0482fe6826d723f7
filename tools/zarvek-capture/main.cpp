// zarvek-capture: runs the program's own start-up and frame loop from the current directory
// on a device that presents into memory, with a fixed seed, a virtual clock and scripted
// keys (or the seed, clock and keys of a recorded flight), and writes the frames asked for as
// PNG files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/win32/input_file.h"
#include "platform/win32/seam.h"
#include "png_write.h"
#include "replay/replay.h"
#include "shell/shell.h"

namespace {

const char kUsage[] =
    "usage: zarvek-capture --frames LIST --out DIR [--keys SCRIPT] [--ms-per-frame N] [--seed N]\n"
    "                      [--record FILE]\n"
    "       zarvek-capture --replay FILE --frames LIST --out DIR\n"
    "\n"
    "Runs Zarvek's start-up and frame loop from the current directory (where the model and\n"
    "image files are) without a display, and writes DIR/frame-NNNN.png for each frame in\n"
    "LIST. Frame 1 is the frame drawn at start-up; the program exits after the last one.\n"
    "\n"
    "  --frames LIST      frame numbers and ranges, e.g. 1,60 or 1-10,100 (default 1)\n"
    "  --out DIR          output directory, created when missing (default .)\n"
    "  --keys SCRIPT      keys to hold, items separated by ';' or new lines:\n"
    "                       at frame N hold KEY [for D frames]\n"
    "                     e.g. \"at frame 120 hold F3 for 1 frame; at frame 10 hold Left for 30 "
    "frames\"\n"
    "                     KEY: F1..F12, Left, Right, Up, Down, Tab, Space, Enter, Esc,\n"
    "                     Num0..Num9, or a letter or digit (H, C, Q, A, Z, X ...).\n"
    "                     H and C make the program wait for their release inside the frame:\n"
    "                     each further poll while held counts as one frame of holding.\n"
    "  --keys-file FILE   the same, read from a file\n"
    "  --ms-per-frame N   virtual milliseconds per frame (default 16)\n"
    "  --seed N           the calendar time the program seeds its generator with (default 1)\n"
    "  --record FILE      also record the flight into FILE, as zarvek --record does\n"
    "  --replay FILE      play a recorded flight instead (from zarvek --record): its seed,\n"
    "                     clock and keys; the whole flight is played and its last frame\n"
    "                     checked against the recording (exit 1 when it differs)\n";

// The calendar time the program is seeded with; --seed sets it, and it is also passed to
// BeginRecording.
int64_t gSeedTime = 1;

// Adds each item of a comma list to the set: "3-5,1" gives {1,3,4,5}. An item is N or N-M with
// nothing after it. Frame 0, a reversed range, or a range spanning more than 100000 frames is
// rejected, and duplicate frames merge.
bool ParseFrames(const std::string& text, std::set<unsigned>* frames) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item =
        text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    unsigned first = 0, last = 0;
    // The trailing %c catches leftover text: for "5-7x" the first scan returns 3 and the second
    // returns 2, so the item is rejected. An empty item makes both scans fail.
    char extra;
    if (std::sscanf(item.c_str(), "%u-%u%c", &first, &last, &extra) == 2) {
    } else if (std::sscanf(item.c_str(), "%u%c", &first, &extra) == 1) {
      last = first;
    } else {
      return false;
    }
    if (first == 0 || last < first || last - first > 100000) return false;
    for (unsigned f = first; f <= last; ++f) frames->insert(f);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !frames->empty();
}

// Appends a whole key-script file; false, with the reason in *error, when it is not a regular
// file of at most the script limit or cannot be read (an empty file adds nothing).
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
  std::vector<uint8_t> bytes;
  const zplatform::InputFileCheck check =
      zplatform::ReadInputFile(path.c_str(), zplatform::kMaxScriptFileBytes, &bytes);
  // An empty file counts as success here, unlike imgtool's ReadWholeFile, so an empty --keys-file
  // adds no items.
  if (check.fault != zplatform::InputFault::None && check.fault != zplatform::InputFault::Empty) {
    *error = zplatform::DescribeInputFault(check);
    return false;
  }
  text->append(bytes.begin(), bytes.end());
  return true;
}

// State shared by the key-query and peek hooks that main installs: the frames to save, the key
// holds, the virtual time per frame, and per-key poll counts that OnPeek resets whenever a new
// frame has been drawn.
struct Capture {
  std::set<unsigned> frames;
  std::string outDir = ".";
  std::vector<KeyHold> holds;
  DWORD msPerFrame = 16;
  // The g_dwFramesDrawn value OnPeek last acted on; it stays 0 until the first frame is drawn.
  DWORD framesSeen = 0;
  bool replaying = false;
  // How many times each key has been polled in the current frame; KeyDown counts each poll after
  // the first as one more frame of holding.
  std::map<int, unsigned> pollsThisFrame;
  bool failed = false;

  // The frame whose simulation step is running: one after the last drawn.
  unsigned CurrentFrame() const { return g_dwFramesDrawn + 1; }

  // A hold of D frames from frame N reads down while (frame - N) + poll < D. For a hold from frame
  // 10 for 3 frames: in frame 10, polls 0 to 2 read down and poll 3 reads up; in frame 11, polls 0
  // and 1 read down and poll 2 reads up.
  bool KeyDown(int vk) {
    const unsigned poll = pollsThisFrame[vk]++;
    const unsigned frame = CurrentFrame();
    bool down = false;
    for (const KeyHold& hold : holds)
      if (hold.vk == vk && hold.startFrame <= frame &&
          (frame - hold.startFrame) + poll < hold.frames)
        down = true;
    // A repeated poll within one frame is the program waiting for a release: time passes.
    if (poll > 0) zplatform::AdvanceClock(msPerFrame);
    return down;
  }

  // Runs on every message peek, but only the first peek after a new frame is drawn does anything,
  // so each frame is saved, and the clock advanced, only once.
  void OnPeek() {
    if (g_dwFramesDrawn == framesSeen) return;
    framesSeen = g_dwFramesDrawn;
    // A new frame has been drawn, so every key's poll count restarts at 0.
    pollsThisFrame.clear();
    // Frames not in the set are drawn but not saved.
    if (frames.count(framesSeen)) Save(framesSeen);
    // A replay runs to the recording's end, where it checks the last frame and closes.
    if ((!replaying && framesSeen >= *frames.rbegin()) || failed)
      zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
    // Each drawn frame moves the virtual clock by msPerFrame, on top of any advance from repeated
    // key polls.
    zplatform::AdvanceClock(msPerFrame);
  }

  // Writes the last presented frame as DIR/frame-NNNN.png, padded to at least four digits: frame 7
  // gives frame-0007.png and frame 12345 gives frame-12345.png. A failure only sets failed, which
  // OnPeek then answers by posting WM_CLOSE.
  void Save(unsigned frame) {
    const zplatform::Frame* image = zplatform::LastPresentedFrame(nullptr);
    if (!image) {
      std::fprintf(stderr, "zarvek-capture: frame %u was not presented\n", frame);
      failed = true;
      return;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%04u.png", frame);
    std::string error;
    // The back buffer's alpha is not part of the picture: write opaque RGB.
    if (!WritePngArgb(outDir + name, image->pixels.data(), image->width, image->height,
                      image->width, false, &error)) {
      std::fprintf(stderr, "zarvek-capture: %s\n", error.c_str());
      failed = true;
    }
  }
};

}  // namespace

// Parses and checks the options, then sets up the memory backend, virtual clock, fixed calendar
// time and scripted keys, and runs the program's WinMain in this process while the hooks save
// frames.
int main(int argc, char** argv) {
  Capture capture;
  std::string framesText = "1", keysText, recordPath, replayPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the option's value from the next argument; a missing value exits with 2 straight from
    // the lambda.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zarvek-capture: %s needs a value\n%s", arg.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--frames") {
      framesText = value();
    } else if (arg == "--out") {
      capture.outDir = value();
    } else if (arg == "--keys") {
      // Several --keys and --keys-file options add up. Each gets a trailing newline, which ends
      // its last item so that item cannot run into the first item of the next script.
      keysText += std::string(value()) + "\n";
    } else if (arg == "--keys-file") {
      const char* path = value();
      std::string error;
      if (!ReadFile(path, &keysText, &error)) {
        std::fprintf(stderr, "zarvek-capture: %s: %s\n", path, error.c_str());
        return 2;
      }
      keysText += "\n";
    } else if (arg == "--ms-per-frame") {
      // strtoul and strtoll read a leading number and ignore the rest, so "16ms" gives 16 and text
      // that is not a number gives 0.
      capture.msPerFrame = static_cast<DWORD>(std::strtoul(value(), nullptr, 10));
    } else if (arg == "--seed") {
      gSeedTime = std::strtoll(value(), nullptr, 10);
    } else if (arg == "--record") {
      recordPath = value();
    } else if (arg == "--replay") {
      replayPath = value();
    } else {
      std::fprintf(stderr, "zarvek-capture: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (!ParseFrames(framesText, &capture.frames)) {
    std::fprintf(stderr, "zarvek-capture: bad frame list \"%s\"\n", framesText.c_str());
    return 2;
  }
  std::string error;
  // An empty keysText is a valid script with no holds.
  if (!ParseKeyScript(keysText, &capture.holds, &error)) {
    std::fprintf(stderr, "zarvek-capture: key script: %s\n", error.c_str());
    return 2;
  }
  // keysText is non-empty once any --keys or --keys-file has been given, even for an empty file,
  // because of the added newline, so either option is refused together with --replay.
  if (!replayPath.empty() && (!recordPath.empty() || !keysText.empty())) {
    std::fprintf(stderr, "zarvek-capture: --replay takes neither --record nor --keys\n");
    return 2;
  }
  zreplay::Recording recording;
  if (!replayPath.empty()) {
    if (!zreplay::LoadRecording(replayPath, &recording, &error)) {
      std::fprintf(stderr, "zarvek-capture: %s\n", error.c_str());
      return 1;
    }
    // The set is ordered, so rbegin is the last frame asked for; a replay cannot save a frame
    // beyond the recording's length.
    if (*capture.frames.rbegin() > recording.frames.size()) {
      std::fprintf(stderr, "zarvek-capture: %s holds %zu frames; frame %u was asked for\n",
                   replayPath.c_str(), recording.frames.size(), *capture.frames.rbegin());
      return 2;
    }
    capture.replaying = true;
  }
  std::error_code made;
  // The output folder is made before the program starts, so a bad --out fails with 2 before any
  // frame runs.
  std::filesystem::create_directories(capture.outDir, made);
  if (made) {
    std::fprintf(stderr, "zarvek-capture: cannot create %s: %s\n", capture.outDir.c_str(),
                 made.message().c_str());
    return 2;
  }

  // All modes and hooks are set before WinMain starts. The replay or recording begins last, after
  // the clock and calendar time are fixed.
  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(1000);
  zplatform::UseFixedCalendarTime(gSeedTime);
  zplatform::UseScriptedKeys(true);
  // Both lambdas hold capture by reference; it lives until main returns, which is after WinMain
  // has finished.
  zplatform::SetScriptedKeyQuery([&](int vk) { return capture.KeyDown(vk); });
  zplatform::SetPeekHook([&]() { capture.OnPeek(); });
  if (capture.replaying) zreplay::BeginReplay(recording, zreplay::ReplayPace::AsFastAsDrawn);
  if (!recordPath.empty() && !zreplay::BeginRecording(recordPath, gSeedTime, &error)) {
    std::fprintf(stderr, "zarvek-capture: %s\n", error.c_str());
    return 1;
  }

  const int code =
      WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  bool failed = capture.failed;
  // A replay's result is read only when the program exited with 0; otherwise the program's own
  // code is reported below.
  if (capture.replaying && code == 0) {
    const zreplay::ReplayResult result = zreplay::EndReplay();
    std::fprintf(result.finished ? stdout : stderr, "zarvek-capture: %s: %s\n", replayPath.c_str(),
                 result.message.c_str());
    failed = failed || !result.finished;
  }
  // The recording is ended whatever the program's exit code, and a failure here turns a clean run
  // into exit 1.
  if (!recordPath.empty() && !zreplay::EndRecording(&error)) {
    std::fprintf(stderr, "zarvek-capture: %s\n", error.c_str());
    failed = true;
  }
  // The program's own nonzero code takes precedence over the 1 used for save, replay or recording
  // failures.
  if (code != 0) {
    std::fprintf(stderr, "zarvek-capture: the program ended with code %d\n", code);
    return code;
  }
  return failed ? 1 : 0;
}
