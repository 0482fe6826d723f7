// The recorder: watches the program's clock reads and key polls through the platform's seam,
// closes a frame at each present, and keeps the lines in memory until a second has passed,
// so the frame never waits on the disk and a crash loses at most the last second.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/seam.h"
#include "replay/replay.h"
#include "replay/replay_internal.h"
#include "zarvek_version.h"

namespace zreplay {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFlushInterval = std::chrono::seconds(1);

struct Recorder {
  FILE* file = nullptr;
  std::string path;
  int64_t seed = 0;
  std::string pending;  // written, not yet handed to the file
  uint64_t dataHash = kFnvOffset;
  FrameInput frame;  // the frame being read
  std::string line;  // the frame's line, as it is written
  uint32_t lastTick = 0;
  size_t frames = 0;
  // The last frame presented, checked at the end: a copy costs a third of a checksum.
  std::vector<uint32_t> lastFrame;
  int lastWidth = 0;
  int lastHeight = 0;
  Clock::time_point lastFlush;
  std::string writeError;
};

Recorder gRecorder;

void Append(const std::string& text) {
  gRecorder.pending += text;
  gRecorder.dataHash = Fnv1a(gRecorder.dataHash, text);
}

void Flush() {
  Recorder& r = gRecorder;
  if (!r.file) return;
  if (!r.pending.empty() &&
      (std::fwrite(r.pending.data(), 1, r.pending.size(), r.file) != r.pending.size() ||
       std::fflush(r.file) != 0) &&
      r.writeError.empty())
    r.writeError = r.path + ": cannot write: " + std::strerror(errno);
  r.pending.clear();
  r.lastFlush = Clock::now();
}

void OnTick(DWORD ticks) {
  Recorder& r = gRecorder;
  const uint32_t delta = ticks - r.lastTick;
  r.lastTick = ticks;
  // A read that repeats the one before joins its run.
  if (delta == 0 && !r.frame.ticks.empty() && r.frame.ticks.back().count < UINT32_MAX)
    ++r.frame.ticks.back().count;
  else
    r.frame.ticks.push_back(TickRun{delta, 1});
}

void OnKeyPoll(int vk, bool down) {
  FrameInput& f = gRecorder.frame;
  const uint32_t poll = f.polls++;
  if (!down) return;
  KeyRun* last = f.down.empty() ? nullptr : &f.down.back();
  if (last && last->vk == static_cast<uint32_t>(vk) && last->firstPoll + last->count == poll)
    ++last->count;
  else
    f.down.push_back(KeyRun{poll, static_cast<uint32_t>(vk), 1});
}

void OnPresent(HWND, const uint32_t* pixels, int width, int height, int pitchBytes) {
  Recorder& r = gRecorder;
  if (r.frames == 0) Append(FormatHeader(ZARVEK_VERSION, r.seed, width, height));
  r.line.clear();
  AppendFrameLine(r.frame, &r.line);
  Append(r.line);
  // Cleared, not replaced, so that the frame loop reuses the same storage every frame.
  r.frame.ticks.clear();
  r.frame.down.clear();
  r.frame.polls = 0;
  ++r.frames;
  r.lastWidth = width;
  r.lastHeight = height;
  r.lastFrame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                        static_cast<ptrdiff_t>(y) * pitchBytes);
    std::copy(row, row + width, r.lastFrame.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  if (Clock::now() - r.lastFlush >= kFlushInterval) Flush();
}

void StopWatching() {
  zplatform::SetTickObserver(nullptr);
  zplatform::SetKeyPollObserver(nullptr);
  zplatform::SetPresentObserver(nullptr);
}

}  // namespace

bool BeginRecording(const std::string& path, int64_t seed, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  gRecorder = Recorder{};
  gRecorder.file = file;
  gRecorder.path = path;
  gRecorder.seed = seed;
  gRecorder.lastFlush = Clock::now();
  zplatform::UseFixedCalendarTime(seed);
  zplatform::SetTickObserver(OnTick);
  zplatform::SetKeyPollObserver(OnKeyPoll);
  zplatform::SetPresentObserver(OnPresent);
  return true;
}

bool EndRecording(std::string* error) {
  StopWatching();
  Recorder& r = gRecorder;
  if (!r.file) {
    *error = "no recording was started";
    return false;
  }
  // Reads after the last present belong to no frame that was shown: they are not kept.
  if (r.frames > 0) {
    const uint64_t dataHash = r.dataHash;
    const uint64_t frameHash =
        FrameHash(r.lastFrame.data(), r.lastWidth, r.lastHeight, r.lastWidth * 4);
    Append(FormatTrailer(r.frames, frameHash, dataHash));
  }
  Flush();
  const bool closed = std::fclose(r.file) == 0;
  r.file = nullptr;
  r.lastFrame = {};
  if (!r.writeError.empty()) {
    *error = r.writeError;
    return false;
  }
  if (!closed) {
    *error = r.path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  if (r.frames == 0) {
    std::remove(r.path.c_str());  // an empty file would only be refused later
    *error = r.path + ": no frame was drawn, so nothing was recorded";
    return false;
  }
  return true;
}

}  // namespace zreplay
