// Fuzz target for the flight recording parser: any bytes must give either a recording that
// keeps the parser's invariants or a refusal with a message, and a recording that is accepted
// must be written back to text that reads as the same recording.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replay/replay.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRecording(const zreplay::Recording& r) {
  Check(!r.frames.empty());
  Check(r.width >= 1 && r.height >= 1);
  for (const zreplay::FrameInput& f : r.frames) {
    uint64_t reads = 0;
    for (const zreplay::TickRun& run : f.ticks) {
      Check(run.count >= 1);
      reads += run.count;
    }
    Check(reads <= UINT32_MAX);
    uint64_t nextFree = 0;
    for (const zreplay::KeyRun& run : f.down) {
      Check(run.vk >= 1 && run.vk <= 255 && run.count >= 1 && run.firstPoll >= nextFree);
      nextFree = uint64_t{run.firstPoll} + run.count;
      Check(nextFree <= f.polls);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zreplay::Recording recording;
  std::string error;
  if (!zreplay::ParseRecording(text, &recording, &error)) {
    Check(!error.empty());
    return 0;
  }
  CheckRecording(recording);
  const std::string written = zreplay::FormatRecording(recording);
  zreplay::Recording again;
  Check(zreplay::ParseRecording(written, &again, &error));
  Check(zreplay::FormatRecording(again) == written);
  return 0;
}
