// Private to the recording code: the file's line writers and its checksum, shared by the
// recorder (which writes as frames come) and FormatRecording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "replay/replay.h"

namespace zreplay {

// 64-bit FNV-1a.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
uint64_t Fnv1a(uint64_t hash, std::string_view bytes);

std::string FormatHeader(const std::string& program, int64_t seed, int width, int height);
void AppendFrameLine(const FrameInput& frame, std::string* out);
std::string FormatTrailer(size_t frames, uint64_t finalFrameHash, uint64_t dataHash);

}  // namespace zreplay
