// The replayer: answers the program's clock reads and key polls from a recording, frame by
// frame, and checks at each present that the frame asked exactly what the recorded one did.
// The first difference stops the replay and closes the window; so does the last frame, whose
// picture must have the recorded checksum.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/win32/seam.h"
#include "replay/replay.h"

namespace zreplay {
namespace {

using Clock = std::chrono::steady_clock;
// A pause in the recording (the window held still by the desktop, say) is cut to this.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

// All replay state, reset to defaults by both BeginReplay and EndReplay.
struct Replayer {
  Recording recording;
  ReplayPace pace = ReplayPace::AsFastAsDrawn;
  // Also the count of frames presented in step, which EndReplay reports.
  size_t frame = 0;  // index of the frame being read
  // Cursor in the frame's reads.
  size_t tickRun = 0;
  // Reads already taken from the current run; 0 means the next read starts a run and adds its
  // delta.
  uint32_t tickInRun = 0;
  uint32_t ticksRead = 0;
  // The value last returned. It starts at 0, as the format defines for the first frame, and
  // carries across frames.
  uint32_t lastTick = 0;
  uint32_t polls = 0;
  // First key run that does not end at or before the current poll.
  size_t downRun = 0;
  bool stopped = false;  // finished, or out of step
  bool outOfStep = false;
  bool finished = false;
  std::string message;
  HWND window = nullptr;
  Clock::time_point startReal;
  uint32_t startTick = 0;
};

Replayer gReplayer;

// The parser keeps this sum within 32 bits.
uint32_t TicksOf(const FrameInput& f) {
  uint64_t n = 0;
  for (const TickRun& run : f.ticks) n += run.count;
  return static_cast<uint32_t>(n);
}

void Close() {
  // Before the first present the window is not yet known, so the platform's last presented window
  // is used.
  HWND window = gReplayer.window ? gReplayer.window : zplatform::LastPresentedWindow();
  if (window) zplatform::PostSystemMessage(window, WM_CLOSE, 0, 0);
}

void OutOfStep(const std::string& what) {
  Replayer& r = gReplayer;
  // Only the first difference is kept; later calls change nothing.
  if (r.stopped) return;
  r.stopped = true;
  r.outOfStep = true;
  r.message =
      "out of step with the recording at frame " + std::to_string(r.frame + 1) + ": " + what;
  Close();
}

// From lastTick 100 with runs {5,2} and {3,1}, three reads return 105, 105 and 108. Once stopped,
// the clock holds its last value.
DWORD NextTick() {
  Replayer& r = gReplayer;
  if (r.stopped) return r.lastTick;
  const FrameInput& f = r.recording.frames[r.frame];
  if (r.tickRun >= f.ticks.size()) {
    OutOfStep("the clock was read more than the recorded " + std::to_string(TicksOf(f)) + " times");
    return r.lastTick;
  }
  const TickRun& run = f.ticks[r.tickRun];
  if (r.tickInRun == 0) r.lastTick += run.delta;
  if (++r.tickInRun == run.count) {
    ++r.tickRun;
    r.tickInRun = 0;
  }
  ++r.ticksRead;
  return r.lastTick;
}

bool KeyDown(int vk) {
  Replayer& r = gReplayer;
  if (r.stopped) return false;
  const FrameInput& f = r.recording.frames[r.frame];
  const uint32_t poll = r.polls;
  if (poll >= f.polls) {
    OutOfStep("the keys were polled more than the recorded " + std::to_string(f.polls) + " times");
    return false;
  }
  ++r.polls;
  // A run {firstPoll 2, vk 65, count 2} covers polls 2 and 3, and poll 4 steps past it.
  while (r.downRun < f.down.size() &&
         uint64_t{f.down[r.downRun].firstPoll} + f.down[r.downRun].count <= poll)
    ++r.downRun;
  // A poll between runs is answered "up".
  if (r.downRun == f.down.size() || f.down[r.downRun].firstPoll > poll) return false;
  if (f.down[r.downRun].vk != static_cast<uint32_t>(vk)) {
    OutOfStep("poll " + std::to_string(poll + 1) + " asked for key " + std::to_string(vk) +
              "; the recorded one asked for key " + std::to_string(f.down[r.downRun].vk));
    return false;
  }
  return true;
}

// Holds the frame back until its recorded time has come.
void Pace() {
  Replayer& r = gReplayer;
  const Clock::time_point now = Clock::now();
  // Runs first when frame 1 is being read, right after the start-up frame's present, and anchors
  // recorded time to real time.
  if (r.frame == 1) {
    r.startReal = now;
    r.startTick = r.lastTick;
    return;
  }
  // Recorded ticks are taken as milliseconds from the anchor.
  const auto due = r.startReal + std::chrono::milliseconds(r.lastTick - r.startTick);
  if (due <= now) return;
  // When due more than 250 ms ahead, the anchor moves so later frames keep their spacing. Due 1000
  // ms ahead, the anchor moves back 750 ms and the wait is 250.
  if (due - now > kLongestWait) r.startReal -= (due - now) - kLongestWait;
  std::this_thread::sleep_until(std::min(due, now + kLongestWait));
}

void OnPresent(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes) {
  Replayer& r = gReplayer;
  r.window = hwnd;
  // Each present after stopping asks again for the window to close.
  if (r.stopped) {
    Close();
    return;
  }
  const Recording& rec = r.recording;
  // The size is checked only at the first frame.
  if (r.frame == 0 && (width != rec.width || height != rec.height)) {
    OutOfStep("the recording was made in a " + std::to_string(rec.width) + " x " +
              std::to_string(rec.height) + " window; this one is " + std::to_string(width) + " x " +
              std::to_string(height));
    return;
  }
  const FrameInput& f = rec.frames[r.frame];
  // Too few reads put the replay out of step just as too many do.
  if (r.ticksRead != TicksOf(f)) {
    OutOfStep("the clock was read " + std::to_string(r.ticksRead) +
              " times; the recorded frame read it " + std::to_string(TicksOf(f)) + " times");
    return;
  }
  if (r.polls != f.polls) {
    OutOfStep("the keys were polled " + std::to_string(r.polls) +
              " times; the recorded frame polled them " + std::to_string(f.polls) + " times");
    return;
  }
  ++r.frame;
  r.tickRun = 0;
  r.tickInRun = 0;
  r.ticksRead = 0;
  r.polls = 0;
  r.downRun = 0;
  // After the last frame, only the picture's checksum decides whether the replay finished.
  if (r.frame == rec.frames.size()) {
    r.stopped = true;
    const uint64_t hash = FrameHash(pixels, width, height, pitchBytes);
    r.finished = hash == rec.finalFrameHash;
    r.outOfStep = !r.finished;
    char text[160];
    std::snprintf(text, sizeof(text),
                  r.finished ? "all %zu frames replayed; the last frame matches the recording "
                               "(checksum %016llx)"
                             : "out of step with the recording: after all %zu frames the last "
                               "frame has checksum %016llx, the recorded one %016llx",
                  rec.frames.size(), static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(rec.finalFrameHash));
    r.message = text;
    Close();
    return;
  }
  // Pacing waits before the next frame's reads begin, never after the last frame.
  if (r.pace == ReplayPace::RealTime) Pace();
}

}  // namespace

void BeginReplay(const Recording& recording, ReplayPace pace) {
  gReplayer = Replayer{};
  gReplayer.recording = recording;
  gReplayer.pace = pace;
  // With no frame, stopping at once keeps NextTick and KeyDown from indexing `frames`.
  if (recording.frames.empty()) {
    gReplayer.stopped = gReplayer.outOfStep = true;
    gReplayer.message = "the recording holds no frame";
  }
  zplatform::UseFixedCalendarTime(recording.seed);
  zplatform::UseScriptedKeys(true);
  zplatform::SetScriptedKeyQuery(KeyDown);
  zplatform::SetTickQuery(NextTick);
  zplatform::SetPresentObserver(OnPresent);
}

ReplayResult EndReplay() {
  zplatform::SetPresentObserver(nullptr);
  zplatform::SetTickQuery(nullptr);
  zplatform::SetScriptedKeyQuery(nullptr);
  zplatform::UseScriptedKeys(false);
  Replayer& r = gReplayer;
  ReplayResult result;
  result.outOfStep = r.outOfStep;
  result.finished = r.finished;
  result.framesPlayed = static_cast<uint32_t>(r.frame);
  // Not stopped means the window closed before the last frame.
  result.message = r.stopped ? r.message
                             : "stopped after " + std::to_string(r.frame) + " of " +
                                   std::to_string(r.recording.frames.size()) +
                                   " frames: the window was closed";
  // Drops the replay's copy of the recording.
  gReplayer = Replayer{};
  return result;
}

}  // namespace zreplay
