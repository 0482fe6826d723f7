// Whole-file reads of outside input: the descriptor is opened without blocking (a FIFO
// would otherwise wait for a writer) and checked with fstat before a byte is read.
#include "platform/win32/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zplatform {
namespace {

// Sorts a stat result into one fault. A directory is named before the general "not regular" case.
// The size is kept only for a regular file, and a size of 0 is reported as Empty before the limit
// is compared, so with maxBytes 0 a zero-byte file is Empty and a 1-byte file is TooLarge.
InputFileCheck FromStat(const struct stat& st, uint64_t maxBytes) {
  InputFileCheck check;
  check.limit = maxBytes;
  if (S_ISDIR(st.st_mode)) {
    check.fault = InputFault::Directory;
  } else if (!S_ISREG(st.st_mode)) {
    check.fault = InputFault::NotRegular;
  } else {
    check.size = static_cast<uint64_t>(st.st_size);
    if (check.size == 0) {
      check.fault = InputFault::Empty;
    } else if (check.size > maxBytes) {
      check.fault = InputFault::TooLarge;
    }
  }
  return check;
}

InputFileCheck FromErrno(int error, uint64_t maxBytes) {
  InputFileCheck check;
  check.limit = maxBytes;
  check.error = error;
  // ENOTDIR (a component of the path is not a directory) counts as Missing, like ENOENT; every
  // other code, such as EACCES, becomes Unreadable and keeps its number for DescribeInputFault.
  check.fault = (error == ENOENT || error == ENOTDIR) ? InputFault::Missing
                : error == EISDIR                     ? InputFault::Directory
                                                      : InputFault::Unreadable;
  return check;
}

}  // namespace

InputFileCheck CheckInputFile(const char* path, uint64_t maxBytes) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes and a link to nothing reports
  // Missing.
  if (stat(path, &st) != 0) return FromErrno(errno, maxBytes);
  InputFileCheck check = FromStat(st, maxBytes);
  // A file that stat can see may still refuse to open.
  if (check.fault == InputFault::None && access(path, R_OK) != 0) {
    // Reached only when the stat checks passed, so the errno is the one access set.
    return FromErrno(errno, maxBytes);
  }
  return check;
}

std::string DescribeInputFault(const InputFileCheck& check) {
  // Both formatted messages go through this 160-byte buffer; snprintf cuts a longer text short
  // instead of writing past the end.
  char text[160];
  switch (check.fault) {
    case InputFault::None:
      return {};
    case InputFault::Missing:
      return "the file is missing";
    case InputFault::Unreadable:
      std::snprintf(text, sizeof text, "the file cannot be read: %s", std::strerror(check.error));
      return text;
    case InputFault::Directory:
      return "it is a directory, not a file";
    case InputFault::NotRegular:
      return "it is not a regular file";
    case InputFault::Empty:
      return "the file is empty";
    case InputFault::TooLarge:
      std::snprintf(text, sizeof text,
                    "the file is too large: %" PRIu64 " bytes, above the limit of %" PRIu64,
                    check.size, check.limit);
      return text;
  }
  return {};
}

InputFileCheck OpenInputFile(const char* path, uint64_t maxBytes, int* fd) {
  *fd = -1;
  // O_CLOEXEC keeps the descriptor out of any program started by exec.
  const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return FromErrno(errno, maxBytes);
  struct stat st;
  const InputFileCheck check =
      fstat(opened, &st) == 0 ? FromStat(st, maxBytes) : FromErrno(errno, maxBytes);
  if (check.fault != InputFault::None) {
    close(opened);
    return check;
  }
  // The check passed, so blocking is turned back on and the caller's reads wait for data as usual.
  fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  *fd = opened;
  return check;
}

InputFileCheck ReadInputFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* out) {
  out->clear();
  int fd;
  InputFileCheck check = OpenInputFile(path, maxBytes, &fd);
  if (check.fault != InputFault::None) return check;
  // The buffer is sized from fstat, so the loop reads at most that many bytes, never more than
  // maxBytes, even if the file grew after the check.
  out->resize(check.size);
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t got = read(fd, out->data() + done, out->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      check = FromErrno(errno, maxBytes);
      break;
    }
    if (got == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(got);
  }
  close(fd);
  // Keeps only what was read: a file seen at 100 bytes that shrank to 60 yields 60 bytes with no
  // fault.
  out->resize(done);
  if (check.fault == InputFault::None && done == 0) check.fault = InputFault::Empty;
  // On a read error the partial bytes are dropped, so out holds data only when the fault is None.
  if (check.fault != InputFault::None && check.fault != InputFault::Empty) out->clear();
  return check;
}

}  // namespace zplatform
