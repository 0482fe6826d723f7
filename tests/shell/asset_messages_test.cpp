// The program's start-up with image and model files it cannot use: each image that fails to
// load gets one line on stderr naming the file and the reason, an empty model file gets a
// note, and the program runs on and ends normally.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flight/flight.h"
#include "platform/win32/seam.h"
#include "shell/shell.h"

namespace {

// Writes the bytes exactly as given, in binary mode. The stream is a temporary, so the file is
// closed by the end of the statement. An empty string leaves an empty file.
void WriteBytes(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An uncompressed top-to-bottom 24-bit Targa header for width x height, then dataBytes bytes.
std::string Tga(unsigned width, unsigned height, size_t dataBytes) {
  // The 18 zero bytes are the header, with only the fields set below made non-zero, and the pixel
  // data follows them.
  std::string tga(18, '\0');
  tga[2] = 2;
  // Each 16-bit size is stored low byte first: 640 = 0x280 gives 0x80 then 0x02. Sizes above 65535
  // would lose their high bits.
  tga[12] = static_cast<char>(width & 0xFF), tga[13] = static_cast<char>(width >> 8);
  tga[14] = static_cast<char>(height & 0xFF), tga[15] = static_cast<char>(height >> 8);
  tga[16] = 24;
  tga[17] = 0x20;
  // Every data byte is 0x40, because only the count matters to the cases. For example, 640 x 480 x
  // 3 = 921600 bytes would be needed where Truncated gives 1000.
  return tga + std::string(dataBytes, '\x40');
}

// Leaves the folder without any cockpit.tga.
void Missing() {}
void Directory() { mkdir("cockpit.tga", 0755); }
// A named pipe: present under the image's name, but neither a regular file nor a directory.
void Fifo() { mkfifo("cockpit.tga", 0644); }
void Empty() { WriteBytes("cockpit.tga", ""); }
void Truncated() { WriteBytes("cockpit.tga", Tga(640, 480, 1000)); }
// 65535 x 65535 = 4294836225 pixels, far above 67108864. The expected line reports the size limit
// rather than truncation, although only 3 data bytes follow.
void AboveBudget() { WriteBytes("cockpit.tga", Tga(65535, 65535, 3)); }
void NotAnImage() { WriteBytes("cockpit.tga", "this is a letter, not a picture\n"); }

// One case. name gives the test's suffix and its folder, and line is the single cockpit.tga line
// expected on stderr.
struct AssetCase {
  const char* name;
  void (*make)();  // puts cockpit.tga in the working directory
  const char* line;
};

const AssetCase kAssets[] = {
    {"Missing", Missing, "cockpit.tga: image not loaded: the file is missing"},
    {"Directory", Directory, "cockpit.tga: image not loaded: it is a directory, not a file"},
    {"Fifo", Fifo, "cockpit.tga: image not loaded: it is not a regular file"},
    {"Empty", Empty, "cockpit.tga: image not loaded: the file is empty"},
    {"Truncated", Truncated, "cockpit.tga: image not loaded: the TGA file is truncated"},
    {"AboveBudget", AboveBudget,
     "cockpit.tga: image not loaded: the TGA image is too large: 65535 x 65535 pixels, above the "
     "limit of 67108864 (ZARVEK_MAX_IMAGE_PIXELS)"},
    {"NotAnImage", NotAnImage, "cockpit.tga: image not loaded: not an image any decoder accepts"},
};

// Splits on newlines. A final newline adds no empty line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the program for one frame in a fresh directory that `make` fills; its stderr lines.
std::vector<std::string> RunOneFrame(const std::string& name, void (*make)(), int* exitCode) {
  // The pid and the case name keep each run and each case in its own folder. mkdir's result is not
  // checked, so a folder left by an earlier run is reused.
  const std::string dir =
      testing::TempDir() + "asset_messages_" + std::to_string(getpid()) + "_" + name;
  mkdir(dir.c_str(), 0755);
  char old[4096];
  // getcwd returns its buffer on success and null on failure, so this checks that the old folder
  // was saved for the chdir back.
  EXPECT_EQ(getcwd(old, sizeof(old)), old);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  make();
  // Every case also gets an empty model file, so each run expects the empty-model note.
  WriteBytes("spaceset.QM", "");

  zplatform::SelectBackend(zplatform::Backend::Memory);
  zplatform::UseVirtualClock(10000);
  zplatform::UseScriptedKeys(true);
  zplatform::ReleaseAllScriptedKeys();
  // Reset so that a run earlier in this process leaves no frame count or view behind. The hook
  // below waits for the count to leave zero.
  g_dwFramesDrawn = 0;
  CamMode = 1;
  bool closing = false;
  // Once the first frame is drawn, the hook posts one WM_CLOSE to the presented window. closing
  // stops later peeks from posting again, so the loop ends after one frame.
  zplatform::SetPeekHook([&] {
    if (g_dwFramesDrawn == 0 || closing) return;
    closing = true;
    zplatform::PostSystemMessage(zplatform::LastPresentedWindow(), WM_CLOSE, 0, 0);
  });
  // Only stderr written during WinMain is captured, so nothing from the setup above is part of the
  // result.
  testing::internal::CaptureStderr();
  *exitCode = WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  const std::string err = testing::internal::GetCapturedStderr();
  // The hook holds locals by reference, so it is removed before they go out of scope.
  zplatform::SetPeekHook(nullptr);
  zplatform::UseScriptedKeys(false);
  EXPECT_EQ(chdir(old), 0);
  return Lines(err);
}

class AssetMessageTest : public testing::TestWithParam<AssetCase> {};

TEST_P(AssetMessageTest, OneLinePerFailedImageAndTheProgramGoesOn) {
  int exitCode = -1;
  const std::vector<std::string> lines = RunOneFrame(GetParam().name, GetParam().make, &exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(g_dwFramesDrawn, 1u);
  std::vector<std::string> cockpit, sheet, emptyModel;
  for (const std::string& line : lines) {
    // rfind at position 0 is a starts-with test. Lines with any other prefix are ignored.
    if (line.rfind("cockpit.tga:", 0) == 0) cockpit.push_back(line);
    if (line.rfind("texture1.tga:", 0) == 0) sheet.push_back(line);
    if (line.rfind("spaceset.QM:", 0) == 0) emptyModel.push_back(line);
  }
  EXPECT_EQ(cockpit, std::vector<std::string>{GetParam().line});
  // texture1.tga is never written, so every case expects it to be reported missing.
  EXPECT_EQ(sheet, std::vector<std::string>{"texture1.tga: image not loaded: the file is missing"});
  EXPECT_EQ(emptyModel,
            std::vector<std::string>{"spaceset.QM: the file is empty (loaded as the empty model)"});
}

// Each case's name becomes its test's suffix, such as
// Cockpit/AssetMessageTest.OneLinePerFailedImageAndTheProgramGoesOn/Fifo, so the names must stay
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cockpit, AssetMessageTest, testing::ValuesIn(kAssets),
                         [](const testing::TestParamInfo<AssetCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
