// imgtool, run as a program next to this test: the info line, the PAM it writes and the exit
// code for a file no decoder accepts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ToolPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/')) + "/imgtool";
}

std::string Fixture(const char* name) { return std::string(ZARVEK_TEXTURE_DATA) + "/" + name; }

// Runs the tool and returns its exit code, with standard output in *out.
int RunTool(const std::string& args, std::string* out) {
  std::string command = ToolPath() + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  out->clear();
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImgtoolTest : public testing::Test {
 protected:
  void SetUp() override {
    if (access(ToolPath().c_str(), X_OK) != 0) GTEST_SKIP() << "imgtool not built";
  }
};

struct InfoCase {
  const char* file;
  const char* line;
};

class ImgtoolInfoTest : public ImgtoolTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(ImgtoolInfoTest, PrintsOneLine) {
  std::string out;
  ASSERT_EQ(RunTool("info " + Fixture(GetParam().file), &out), 0);
  EXPECT_EQ(out, std::string(GetParam().line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImgtoolInfoTest,
    testing::Values(InfoCase{"rgb24.tga",
                             "Width=7 Height=5 Depth=1 MipLevels=1 Format=D3DFMT_R8G8B8 "
                             "ResourceType=3 ImageFileFormat=TGA"},
                    InfoCase{"rgb16.png",
                             "Width=7 Height=5 Depth=1 MipLevels=1 Format=D3DFMT_R8G8B8 "
                             "ResourceType=3 ImageFileFormat=PNG"},
                    InfoCase{"dxt1.dds",
                             "Width=7 Height=5 Depth=1 MipLevels=1 Format=D3DFMT_DXT1 "
                             "ResourceType=3 ImageFileFormat=DDS"},
                    InfoCase{"pal1.bmp",
                             "Width=7 Height=5 Depth=1 MipLevels=1 Format=D3DFMT_P8 "
                             "ResourceType=3 ImageFileFormat=BMP"}));

TEST_F(ImgtoolTest, DecodeWritesRgbaPamTopRowFirst) {
  std::string pam = testing::TempDir() + std::to_string(getpid()) + "-imgtool_decode.pam", out;
  ASSERT_EQ(RunTool("decode " + Fixture("argb32.tga") + " " + pam, &out), 0);
  std::ifstream in(pam, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string header =
      "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(bytes.size(), header.size() + 7 * 5 * 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  // The fixture's pattern: red 20 + 33x, green 15 + 47y, blue (29xy + 80) mod 256, alpha
  // 40 + 30x + 7y.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const unsigned char* p = &bytes[header.size() + (y * 7 + x) * 4];
      EXPECT_EQ(p[0], 20 + 33 * x);
      EXPECT_EQ(p[1], 15 + 47 * y);
      EXPECT_EQ(p[2], (x * y * 29 + 80) % 256);
      EXPECT_EQ(p[3], 40 + 30 * x + 7 * y);
    }
  }
  std::remove(pam.c_str());
}

TEST_F(ImgtoolTest, FileNoDecoderAcceptsExitsOne) {
  std::string out;
  EXPECT_EQ(RunTool("info " + Fixture("make_fixtures.sh"), &out), 1);
  EXPECT_EQ(RunTool("decode " + Fixture("cmyk.jpg") + " " + testing::TempDir() +
                        std::to_string(getpid()) + "-x.pam",
                    &out),
            1);
  EXPECT_EQ(out, "");
}

}  // namespace
