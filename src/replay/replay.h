// Flight recordings: what the frame loop read from outside (the seed, every tick count and
// every key poll), kept as a small text file while the program runs, and played back through
// the platform's seam so that every frame comes out as it was. The file format is described
// in docs/recording.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zreplay {

constexpr const char* kFormatName = "zarvek-recording";
constexpr int kFormatVersion = 1;

// `count` tick reads in a row: the first returned the previous read plus `delta` (modulo
// 2^32; the previous read of the first frame is 0), the others the same value again.
struct TickRun {
  uint32_t delta = 0;
  uint32_t count = 1;
};

// `count` consecutive key polls of one frame, from the frame's poll number `firstPoll` (0 for
// its first poll), all asking about key `vk` and answered "down". Every poll of the frame
// outside these runs was answered "up".
struct KeyRun {
  uint32_t firstPoll = 0;
  uint32_t vk = 0;
  uint32_t count = 1;
};

// Everything one frame read, from the present before it up to its own present.
struct FrameInput {
  std::vector<TickRun> ticks;
  uint32_t polls = 0;
  std::vector<KeyRun> down;
};

struct Recording {
  std::string program;  // version of the program that recorded
  int64_t seed = 0;     // the calendar time the program seeded its generator with
  int width = 0;        // the back buffer, which is the window's client area at start-up
  int height = 0;
  std::vector<FrameInput> frames;  // frame 1 is the frame drawn at start-up
  uint64_t finalFrameHash = 0;     // FrameHash of the last frame presented
};

// ---- The file ----
// Parses a whole recording; on any fault returns false and says what is wrong (with the line
// number) in `error`. `out` is written only on success.
bool ParseRecording(std::string_view text, Recording* out, std::string* error);
// Reads and parses a file; messages name the file.
bool LoadRecording(const std::string& path, Recording* out, std::string* error);
// The file text of a recording, trailer included.
std::string FormatRecording(const Recording& recording);

// Checksum of a frame's picture: the X byte of each pixel does not count.
uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitchBytes);

// ---- Recording ----
// Pins the calendar time to `seed` and starts writing `path` as frames are presented: the
// header with the first frame, then a line per frame, written out at least once a second.
bool BeginRecording(const std::string& path, int64_t seed, std::string* error);
// Writes the trailer and closes the file. False when nothing could be recorded or written.
bool EndRecording(std::string* error);

// ---- Replay ----
// In a window, frames follow the recorded clock in real time; headless they run at once.
enum class ReplayPace { RealTime, AsFastAsDrawn };

// Answers the program's clock reads and key polls from the recording, with its seed. When
// the last frame has been presented, or the replay goes out of step, the window is asked to
// close.
void BeginReplay(const Recording& recording, ReplayPace pace);

struct ReplayResult {
  bool outOfStep = false;     // the program read or drew something other than recorded
  bool finished = false;      // every recorded frame was presented, in step
  uint32_t framesPlayed = 0;  // frames presented in step
  std::string message;        // what went wrong, or the success line
};
ReplayResult EndReplay();

}  // namespace zreplay
