// Whole-file reads of outside input for the library, the program and the tools: only a
// regular file is read, only up to a stated size, and a refusal comes with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zplatform {

// The largest image file read or mapped whole, the largest model file, and the largest
// key script of the capture tool.
constexpr uint64_t kMaxImageFileBytes = uint64_t{512} << 20;
constexpr uint64_t kMaxModelFileBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxScriptFileBytes = uint64_t{1} << 20;

enum class InputFault { None, Missing, Unreadable, Directory, NotRegular, Empty, TooLarge };

struct InputFileCheck {
  InputFault fault = InputFault::None;
  uint64_t size = 0;   // bytes, for a regular file
  int error = 0;       // errno, for Unreadable
  uint64_t limit = 0;  // the limit it was checked against
};

// What stat says of the file at path: a regular file of 1 to maxBytes bytes passes.
InputFileCheck CheckInputFile(const char* path, uint64_t maxBytes);

// The reason as a clause ("the file is missing", "it is a directory", ...); "" for None.
std::string DescribeInputFault(const InputFileCheck& check);

// Opens the file without blocking and checks the open descriptor, so the file checked is the
// file read. On None, *fd is the open descriptor (blocking again), for the caller to close.
InputFileCheck OpenInputFile(const char* path, uint64_t maxBytes, int* fd);

// Reads the whole file into out when the check passes. An empty file is read as empty but
// still reported as Empty, so a caller that accepts empty input can tell.
InputFileCheck ReadInputFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* out);

}  // namespace zplatform
