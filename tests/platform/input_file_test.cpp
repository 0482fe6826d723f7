// Whole-file reads of outside input: which paths are refused, with which reason, before a
// byte is read, and what a regular file reads as.
#include "platform/win32/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using zplatform::InputFault;

std::string TestDir() {
  // One directory per process under the test framework's temporary directory, made on first use.
  // The process id keeps concurrent runs apart. A failing mkdir is ignored, and the returned path
  // ends in '/'.
  static const std::string dir = [] {
    std::string d = testing::TempDir() + "input_file_test_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d + "/";
  }();
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // An ASSERT in a void helper returns only from the helper; the calling test carries on.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Makes the path named by a case and returns it.
using MakeFn = std::string (*)();

struct RefusedCase {
  const char* name;
  MakeFn make;
  uint64_t limit;
  // fault and reason are what both CheckInputFile and ReadInputFile must report for the path at
  // this limit.
  InputFault fault;
  const char* reason;
};

std::string Missing() { return TestDir() + "no-such-file"; }
// A missing parent folder reports the same fault as a missing file.
std::string MissingFolder() { return TestDir() + "no-such-folder/file"; }
std::string Directory() {
  const std::string path = TestDir() + "a-directory";
  mkdir(path.c_str(), 0755);
  return path;
}
std::string Empty() {
  const std::string path = TestDir() + "empty";
  WriteFile(path, "");
  return path;
}
std::string Fifo() {
  const std::string path = TestDir() + "fifo";
  // A FIFO exists but is no regular file, so it is refused by its type.
  mkfifo(path.c_str(), 0644);
  return path;
}
// A device that yields bytes without end must be refused by its type rather than by its size.
std::string DevZero() { return "/dev/zero"; }
std::string TenBytes() {
  const std::string path = TestDir() + "ten-bytes";
  WriteFile(path, "0123456789");
  return path;
}
// A file whose size alone is large: sparse, so making it costs nothing.
std::string Sparse() {
  const std::string path = TestDir() + "sparse";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd >= 0) {
    // One byte over the limit. Extending with ftruncate writes no data, so the size is large but
    // nothing is stored.
    if (ftruncate(fd, static_cast<off_t>(zplatform::kMaxImageFileBytes) + 1) != 0) {
      std::perror("ftruncate");
    }
    close(fd);
  }
  return path;
}

// Sizes in the reasons are decimal byte counts. TenBytes at a limit of 9 is refused, while
// RegularFileReadsWhole reads it at a limit of 10, so a size equal to the limit passes.
const RefusedCase kRefused[] = {
    {"Missing", Missing, 100, InputFault::Missing, "the file is missing"},
    {"MissingFolder", MissingFolder, 100, InputFault::Missing, "the file is missing"},
    {"Directory", Directory, 100, InputFault::Directory, "it is a directory, not a file"},
    {"Empty", Empty, 100, InputFault::Empty, "the file is empty"},
    {"Fifo", Fifo, 100, InputFault::NotRegular, "it is not a regular file"},
    {"DevZero", DevZero, 100, InputFault::NotRegular, "it is not a regular file"},
    {"AboveTheLimit", TenBytes, 9, InputFault::TooLarge,
     "the file is too large: 10 bytes, above the limit of 9"},
    {"SparseAboveTheImageLimit", Sparse, zplatform::kMaxImageFileBytes, InputFault::TooLarge,
     "the file is too large: 536870913 bytes, above the limit of 536870912"},
};

class RefusedFileTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFileTest, CheckAndReadRefuseWithTheReason) {
  const RefusedCase& c = GetParam();
  const std::string path = c.make();
  const zplatform::InputFileCheck check = zplatform::CheckInputFile(path.c_str(), c.limit);
  EXPECT_EQ(check.fault, c.fault);
  EXPECT_EQ(zplatform::DescribeInputFault(check), c.reason);
  // The vector starts non-empty, so the test can see that a refused read leaves it empty.
  std::vector<uint8_t> bytes = {1, 2, 3};
  const zplatform::InputFileCheck read = zplatform::ReadInputFile(path.c_str(), c.limit, &bytes);
  EXPECT_EQ(read.fault, c.fault);
  EXPECT_EQ(zplatform::DescribeInputFault(read), c.reason);
  EXPECT_TRUE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InputFileTest, UnreadableFileSaysWhy) {
  // Permission bits do not stop root, so the file would be readable and the case is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string path = TestDir() + "locked";
  WriteFile(path, "secret");
  // Mode 0 removes every permission. The reason then ends with the system's text for the error.
  chmod(path.c_str(), 0);
  std::vector<uint8_t> bytes;
  // The check alone and the full read must give the same fault and reason.
  for (const zplatform::InputFileCheck& check :
       {zplatform::CheckInputFile(path.c_str(), 100),
        zplatform::ReadInputFile(path.c_str(), 100, &bytes)}) {
    EXPECT_EQ(check.fault, InputFault::Unreadable);
    EXPECT_EQ(zplatform::DescribeInputFault(check), "the file cannot be read: Permission denied");
  }
}

TEST(InputFileTest, RegularFileReadsWhole) {
  std::vector<uint8_t> bytes;
  // A limit equal to the file's size is accepted.
  const zplatform::InputFileCheck check = zplatform::ReadInputFile(TenBytes().c_str(), 10, &bytes);
  EXPECT_EQ(check.fault, InputFault::None);
  EXPECT_EQ(check.size, 10u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
  // With no fault, the description is empty.
  EXPECT_EQ(zplatform::DescribeInputFault(check), "");
}

}  // namespace
