// qmdump, run as a program next to this test, on model files it must refuse: each gets one
// line with the reason and exit code 1, quickly; an empty file is the empty model with a note.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/run_tool.h"

namespace {

std::string ToolPath() { return ZARVEK_QMDUMP; }

// Runs the tool on one file; its exit code, with standard error in *err and output in *out.
int RunQmdump(const std::string& file, std::string* out, std::string* err) {
  const std::string errFile = testing::TempDir() + "qmdump_err_" + std::to_string(getpid());
  const int code = RunTool("timeout 10 " + ToolPath() + " " + file + " 2>" + errFile, out);
  std::ifstream in(errFile);
  err->assign(std::istreambuf_iterator<char>(in), {});
  std::remove(errFile.c_str());
  return code;
}

std::string Dir() {
  static const std::string dir = [] {
    const std::string d = testing::TempDir() + "qmdump_refused_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d + "/";
  }();
  return dir;
}

std::string Missing() { return Dir() + "missing.QM"; }
std::string Directory() {
  const std::string path = Dir() + "folder.QM";
  mkdir(path.c_str(), 0755);
  return path;
}
std::string DevZero() { return "/dev/zero"; }
std::string DevUrandom() { return "/dev/urandom"; }
std::string Fifo() {
  const std::string path = Dir() + "fifo.QM";
  mkfifo(path.c_str(), 0644);
  return path;
}
// Sparse: its size is above the model file limit without its bytes being written.
std::string TooLarge() {
  const std::string path = Dir() + "huge.QM";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd >= 0) {
    if (ftruncate(fd, off_t{65} << 20) != 0) std::perror("ftruncate");
    close(fd);
  }
  return path;
}

struct RefusedCase {
  const char* name;
  std::string (*make)();
  const char* reason;
};

const RefusedCase kRefused[] = {
    {"Missing", Missing, "the file is missing"},
    {"Directory", Directory, "it is a directory, not a file"},
    {"DevZero", DevZero, "it is not a regular file"},
    {"DevUrandom", DevUrandom, "it is not a regular file"},
    {"Fifo", Fifo, "it is not a regular file"},
    {"TooLarge", TooLarge, "the file is too large: 68157440 bytes, above the limit of 67108864"},
};

class QmdumpTest : public testing::Test {};

class QmdumpRefusedTest : public QmdumpTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(QmdumpRefusedTest, SaysWhyAndExitsOne) {
  const std::string file = GetParam().make();
  std::string out, err;
  EXPECT_EQ(RunQmdump(file, &out, &err), 1);
  EXPECT_EQ(err, file + ": the file cannot be read: " + GetParam().reason + "\n");
  EXPECT_EQ(out, "");
}

INSTANTIATE_TEST_SUITE_P(Files, QmdumpRefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(QmdumpTest, EmptyFileIsTheEmptyModelWithANote) {
  const std::string file = Dir() + "empty.QM";
  std::ofstream{file};
  std::string out, err;
  EXPECT_EQ(RunQmdump(file, &out, &err), 0);
  EXPECT_EQ(err, file + ": the file is empty (loaded as the empty model)\n");
  EXPECT_NE(out.find("\"meshCount\":0"), std::string::npos) << out;
}

}  // namespace
