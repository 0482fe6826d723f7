// imgtool, run as a program next to this test: the info line, the PAM it writes, and the exit
// code and message for every kind of file it must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_encode.h"
#include "support/run_tool.h"

namespace {

std::string ToolPath() { return ZARVEK_IMGTOOL; }

std::string Fixture(const char* name) { return std::string(ZARVEK_TEXTURE_DATA) + "/" + name; }

// Runs the tool and returns its exit code, with standard output in *out.
int RunImgtool(const std::string& args, std::string* out) {
  // Standard error is discarded, so out holds standard output only.
  return RunTool(ToolPath() + " " + args + " 2>/dev/null", out);
}

class ImgtoolTest : public testing::Test {};

struct InfoCase {
  const char* file;
  const char* line;
};

class ImgtoolInfoTest : public ImgtoolTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(ImgtoolInfoTest, PrintsOneLine) {
  std::string out;
  ASSERT_EQ(RunImgtool("info " + Fixture(GetParam().file), &out), 0);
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
  // The process id in the name keeps concurrent runs from writing to the same file.
  std::string pam = testing::TempDir() + std::to_string(getpid()) + "-imgtool_decode.pam", out;
  ASSERT_EQ(RunImgtool("decode " + Fixture("argb32.tga") + " " + pam, &out), 0);
  std::ifstream in(pam, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string header =
      "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // The 7 x 5 pixels at 4 bytes each give 140 bytes right after the header.
  ASSERT_EQ(bytes.size(), header.size() + 7 * 5 * 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  // The fixture's pattern: red 20 + 33x, green 15 + 47y, blue (29xy + 80) mod 256, alpha
  // 40 + 30x + 7y.
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // Pixels come top row first, left to right, in the order red, green, blue, alpha.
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
  // The shell script is not an image, and decode refuses the CMYK JPEG. Both exit 1 and print
  // nothing on standard output.
  EXPECT_EQ(RunImgtool("info " + Fixture("make_fixtures.sh"), &out), 1);
  EXPECT_EQ(RunImgtool("decode " + Fixture("cmyk.jpg") + " " + testing::TempDir() +
                           std::to_string(getpid()) + "-x.pam",
                       &out),
            1);
  EXPECT_EQ(out, "");
}

// Runs the tool with standard output dropped and returns its exit code, with standard error
// in *err.
int RunToolForErrors(const std::string& args, std::string* err) {
  // Redirections apply left to right. 2>&1 first points standard error at the capture, then
  // >/dev/null moves standard output alone, so err receives only the error text.
  return RunTool(ToolPath() + " " + args + " 2>&1 >/dev/null", err);
}

std::string RefusedDir() {
  // The static initializer runs once per process, and the process id keeps the directory apart
  // from other runs. The result of mkdir is ignored.
  static const std::string dir = [] {
    const std::string d = testing::TempDir() + "imgtool_refused_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d + "/";
  }();
  return dir;
}

std::string WriteRefused(const char* name, const std::vector<unsigned char>& bytes) {
  const std::string path = RefusedDir() + name;
  // The temporary stream is flushed and closed when the statement ends, before the path is
  // returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string Missing() { return RefusedDir() + "missing.png"; }
std::string Directory() {
  const std::string path = RefusedDir() + "folder.png";
  // A directory with an image-style name, so that the refusal cannot come from the extension.
  mkdir(path.c_str(), 0755);
  return path;
}
std::string DevZero() { return "/dev/zero"; }
std::string Fifo() {
  const std::string path = RefusedDir() + "fifo.png";
  // A named pipe is not a regular file, so it expects the same reason as /dev/zero.
  mkfifo(path.c_str(), 0644);
  return path;
}
std::string Empty() { return WriteRefused("empty.png", {}); }
std::string NotAnImage() {
  const std::string text = "plain words\n";
  return WriteRefused("words.txt", std::vector<unsigned char>(text.begin(), text.end()));
}
// A run-length bitmap of 65535 x 65535 in a few bytes: header, palette, end of bitmap.
std::string HugeBmp() {
  // Width and height are both 0xFFFF: 65535 * 65535 = 4294836225 pixels, far above the limit of
  // 67108864.
  std::vector<unsigned char> bmp = {
      'B', 'M', 0, 0, 0,    0,    0, 0, 0,    0,    54, 4, 0, 0,                     // file
      40,  0,   0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0,  0, 1, 0, 8, 0, 1, 0, 0, 0};  // RLE8
  // Pads the file to 14 + 40 header bytes plus 1024 zero palette bytes.
  bmp.resize(14 + 40 + 1024, 0);
  bmp.insert(bmp.end(), {0, 1});
  // The file size field takes the final length, 1080, low byte first; its two high bytes stay 0.
  bmp[2] = static_cast<unsigned char>(bmp.size());
  bmp[3] = static_cast<unsigned char>(bmp.size() >> 8);
  return WriteRefused("huge.bmp", bmp);
}
// A JPEG whose frame header claims 20000 x 20000, with no scan data.
std::string HugeJpeg() {
  const std::vector<unsigned char> pixels(64, 100);
  std::vector<unsigned char> jpeg = ztool::EncodeJpeg(pixels.data(), 8, 8, {.components = 1});
  // Requiring i + 9 < size keeps the writes at i + 5 through i + 8 inside the buffer.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // Writes 20000 big-endian, as the bytes 78 and 32, into both dimension fields of the
      // baseline frame header.
      for (size_t k : {i + 5, i + 7}) jpeg[k] = 20000 >> 8, jpeg[k + 1] = 20000 & 0xFF;
    }
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      // Keeps the scan header, whose length is the big-endian word after its marker, and cuts
      // everything after it.
      jpeg.resize(i + 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]));
      break;
    }
  }
  return WriteRefused("huge.jpg", jpeg);
}
// An 8 x 8 Targa whose pixels stop after 20 bytes: the header alone is sound.
std::string TruncatedTga() {
  std::vector<unsigned char> tga(18, 0);
  // An 8 x 8 image at 24 bits needs 192 pixel bytes, and only 20 follow the header.
  tga[2] = 2, tga[12] = 8, tga[14] = 8, tga[16] = 24, tga[17] = 0x20;
  tga.resize(18 + 20, 0x33);
  return WriteRefused("short.tga", tga);
}

struct RefusedCase {
  const char* name;
  std::string (*make)();
  bool headerRefused;  // info refuses it too (it reads the header only)
  const char* reason;
};

// Each reason is matched as the exact text after "imgtool: <path>: ".
const RefusedCase kRefused[] = {
    {"Missing", Missing, true, "the file is missing"},
    {"Directory", Directory, true, "it is a directory, not a file"},
    {"DevZero", DevZero, true, "it is not a regular file"},
    {"Fifo", Fifo, true, "it is not a regular file"},
    {"Empty", Empty, true, "the file is empty"},
    {"NotAnImage", NotAnImage, true, "not an image any decoder accepts"},
    {"HugeBmp", HugeBmp, true,
     "the BMP image is too large: 65535 x 65535 pixels, above the limit of 67108864 "
     "(ZARVEK_MAX_IMAGE_PIXELS)"},
    {"HugeJpeg", HugeJpeg, true,
     "the JPEG image is too large: 20000 x 20000 pixels, above the limit of 67108864 "
     "(ZARVEK_MAX_IMAGE_PIXELS)"},
    {"TruncatedTga", TruncatedTga, false, "the TGA file is truncated"},
};

class ImgtoolRefusedTest : public ImgtoolTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ImgtoolRefusedTest, EveryCommandSaysWhyAndExitsOne) {
  const RefusedCase& c = GetParam();
  const std::string file = c.make();
  const std::string pam = RefusedDir() + "out.pam";
  // All three commands get the same file; texture writes into a directory rather than to a file.
  const std::string commands[] = {"info " + file, "decode " + file + " " + pam,
                                  "texture " + file + " " + RefusedDir()};
  const std::string expected = "imgtool: " + file + ": " + c.reason + "\n";
  for (const std::string& command : commands) {
    // rfind with position 0 tests for the prefix "info". Cases whose header is sound skip that
    // command, since info reads nothing else.
    if (!c.headerRefused && command.rfind("info", 0) == 0) continue;
    SCOPED_TRACE(command);
    std::string err;
    EXPECT_EQ(RunToolForErrors(command, &err), 1);
    EXPECT_EQ(err, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ImgtoolRefusedTest, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
