// Texture creation from files that must be refused: every kind of bad file fails with
// D3DXERR_INVALIDDATA, quickly, and leaves its reason for ZgfxLastImageFailure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "memory_device.h"
#include "platform/d3d8/d3d8.h"
#include "textures/d3dx8tex.h"

namespace {

using Bytes = std::vector<BYTE>;

// Built once per process by the static initialiser; the process id keeps parallel runs apart, an
// existing directory is reused since mkdir's result is ignored, and the trailing slash lets
// callers append a file name.
std::string Dir() {
  static const std::string dir = [] {
    const std::string d = testing::TempDir() + "texture_file_refused_" + std::to_string(getpid());
    mkdir(d.c_str(), 0755);
    return d + "/";
  }();
  return dir;
}

// Returns the path even when the file could not be opened, in which case the loader later finds
// nothing there.
std::string Write(const char* name, const Bytes& bytes) {
  const std::string path = Dir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A 24-bit uncompressed Targa header for width x height, followed by `dataBytes` bytes.
Bytes Tga(unsigned width, unsigned height, size_t dataBytes) {
  Bytes tga(18, 0);
  // Image type 2 is uncompressed true colour; width and height follow little-endian at bytes 12 to
  // 15.
  tga[2] = 2;
  tga[12] = static_cast<BYTE>(width), tga[13] = static_cast<BYTE>(width >> 8);
  tga[14] = static_cast<BYTE>(height), tga[15] = static_cast<BYTE>(height >> 8);
  tga[16] = 24;
  tga[17] = 0x20;  // rows top to bottom
  // Data bytes are 0x55; a full image needs width × height × 3 bytes, so Tga(8, 8, 20) gives 20 of
  // the 192 needed and Tga(4, 4, 48) exactly 48.
  tga.resize(tga.size() + dataBytes, 0x55);
  return tga;
}

// Never created, so the path names nothing.
std::string Missing() { return Dir() + "missing.tga"; }
std::string Directory() {
  const std::string path = Dir() + "folder.tga";
  mkdir(path.c_str(), 0755);
  return path;
}
std::string Empty() { return Write("empty.tga", {}); }
// With no writer, opening a FIFO for reading blocks, so the one-second bound in the test catches a
// loader that tries to read it.
std::string Fifo() {
  const std::string path = Dir() + "fifo.tga";
  mkfifo(path.c_str(), 0644);
  return path;
}
// A character device that reads as endless zeros, not a regular file.
std::string DevZero() { return "/dev/zero"; }
// A sparse file of 1 << 30 = 1073741824 bytes, cheap to create and twice the limit named in its
// expected reason.
std::string Huge() {
  const std::string path = Dir() + "huge.tga";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd >= 0) {
    if (ftruncate(fd, off_t{1} << 30) != 0) std::perror("ftruncate");
    close(fd);
  }
  return path;
}
std::string Truncated() { return Write("truncated.tga", Tga(8, 8, 20)); }
// 65535 × 65535 is about 4.29 billion pixels, far above the 67108864 budget, while only 3 data
// bytes follow.
std::string AboveBudget() { return Write("wide.tga", Tga(65535, 65535, 3)); }
std::string Text() {
  const std::string text = "not a picture at all\n";
  return Write("text.tga", Bytes(text.begin(), text.end()));
}

// One refused input: name becomes the test's suffix, make builds the input and returns its path,
// and reason is the exact text ZgfxLastImageFailure must give.
struct RefusedFile {
  const char* name;
  std::string (*make)();
  const char* reason;
};

const RefusedFile kRefusedFiles[] = {
    {"Missing", Missing, "the file is missing"},
    {"Directory", Directory, "it is a directory, not a file"},
    {"Empty", Empty, "the file is empty"},
    {"Fifo", Fifo, "it is not a regular file"},
    {"DevZero", DevZero, "it is not a regular file"},
    {"TooLarge", Huge, "the file is too large: 1073741824 bytes, above the limit of 536870912"},
    {"Truncated", Truncated, "the TGA file is truncated"},
    {"AboveBudget", AboveBudget,
     "the TGA image is too large: 65535 x 65535 pixels, above the limit of 67108864 "
     "(ZARVEK_MAX_IMAGE_PIXELS)"},
    {"NotAnImage", Text, "not an image any decoder accepts"},
};

class RefusedFileTest : public testing::TestWithParam<RefusedFile> {
 protected:
  void SetUp() override {
    // A 16 × 16 memory device; each test gets a fresh one and TearDown releases it.
    ASSERT_EQ(memory_.Create({.width = 16, .height = 16}), S_OK);
    device_ = memory_.device();
  }
  void TearDown() override { memory_.Release(); }

  ztool::MemoryDevice memory_;
  IDirect3DDevice8* device_ = nullptr;
};

TEST_P(RefusedFileTest, FailsWithTheReason) {
  const std::string path = GetParam().make();
  IDirect3DTexture8* texture = nullptr;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(D3DXCreateTextureFromFileA(device_, path.c_str(), &texture), D3DXERR_INVALIDDATA);
  // A huge, endless or blocking input must still be refused within one second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(texture, nullptr);
  EXPECT_STREQ(ZgfxLastImageFailure(), GetParam().reason);
}

// Each instance is named by its row's name field, so a failure names the kind of file.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest, testing::ValuesIn(kRefusedFiles),
                         [](const testing::TestParamInfo<RefusedFile>& info) {
                           return std::string(info.param.name);
                         });

// The reason belongs to the last call only: a success, or a failure that is not about the
// file, leaves none.
TEST_F(RefusedFileTest, ReasonClearsOnTheNextCall) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, Missing().c_str(), &texture), D3DXERR_INVALIDDATA);
  ASSERT_STRNE(ZgfxLastImageFailure(), "");
  const std::string good = Write("good.tga", Tga(4, 4, 48));
  // A 4 × 4 image with all 48 data bytes loads, and that success clears the reason.
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, good.c_str(), &texture), D3D_OK);
  EXPECT_STREQ(ZgfxLastImageFailure(), "");
  texture->Release();

  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, Missing().c_str(), &texture), D3DXERR_INVALIDDATA);
  // A null file name is a failure not about any file, and it too clears the reason left by the
  // call above.
  EXPECT_EQ(D3DXCreateTextureFromFileA(device_, nullptr, &texture), D3DERR_INVALIDCALL);
  EXPECT_STREQ(ZgfxLastImageFailure(), "");
}

// Each thread keeps its own reason.
TEST_F(RefusedFileTest, ReasonIsPerThread) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_, Missing().c_str(), &texture), D3DXERR_INVALIDDATA);
  std::string other = "unset";
  // A new thread has set no reason of its own, so it reads an empty string while the main thread
  // keeps its own.
  std::thread([&] { other = ZgfxLastImageFailure(); }).join();
  EXPECT_EQ(other, "");
  EXPECT_STREQ(ZgfxLastImageFailure(), "the file is missing");
}

}  // namespace
