// imgtool info: what the detection step reports for a file, on one line.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "commands.h"
#include "platform/win32/input_file.h"
#include "textures/d3dx8tex.h"
#include "textures/image.h"

using namespace ztex;

namespace {

// One row of the lookup from a D3DFORMAT value to its printed name; rows are searched in order, so
// the first match wins.
struct FormatNameRow {
  D3DFORMAT format;
  const char* name;
};

// The texture command's --formats parser matches against these same names, so a format missing
// from this table can only be given there as its decimal number.
constexpr FormatNameRow kFormatNames[] = {
    {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
    {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
    {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "D3DFMT_X8R8G8B8"},
    {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, "D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"},
    {D3DFMT_R3G3B2, "D3DFMT_R3G3B2"},
    {D3DFMT_A8, "D3DFMT_A8"},
    {D3DFMT_A8R3G3B2, "D3DFMT_A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "D3DFMT_X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "D3DFMT_A2B10G10R10"},
    {D3DFMT_G16R16, "D3DFMT_G16R16"},
    {D3DFMT_A8P8, "D3DFMT_A8P8"},
    {D3DFMT_P8, "D3DFMT_P8"},
    {D3DFMT_L8, "D3DFMT_L8"},
    {D3DFMT_A8L8, "D3DFMT_A8L8"},
    {D3DFMT_A4L4, "D3DFMT_A4L4"},
    {D3DFMT_V8U8, "D3DFMT_V8U8"},
    {D3DFMT_L6V5U5, "D3DFMT_L6V5U5"},
    {D3DFMT_X8L8V8U8, "D3DFMT_X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, "D3DFMT_Q8W8V8U8"},
    {D3DFMT_V16U16, "D3DFMT_V16U16"},
    {D3DFMT_W11V11U10, "D3DFMT_W11V11U10"},
    {D3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"},
    {D3DFMT_UYVY, "D3DFMT_UYVY"},
    {D3DFMT_YUY2, "D3DFMT_YUY2"},
    {D3DFMT_DXT1, "D3DFMT_DXT1"},
    {D3DFMT_DXT2, "D3DFMT_DXT2"},
    {D3DFMT_DXT3, "D3DFMT_DXT3"},
    {D3DFMT_DXT4, "D3DFMT_DXT4"},
    {D3DFMT_DXT5, "D3DFMT_DXT5"},
    {D3DFMT_D16_LOCKABLE, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D32, "D3DFMT_D32"},
    {D3DFMT_D15S1, "D3DFMT_D15S1"},
    {D3DFMT_D24S8, "D3DFMT_D24S8"},
    {D3DFMT_D16, "D3DFMT_D16"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
};

// Indexed by D3DXIMAGE_FILEFORMAT.
constexpr const char* kFileFormats[] = {"BMP", "JPG", "TGA", "PNG", "DDS", "PPM", "DIB"};

// The file format's name, or its number for one this list does not name yet.
const char* FileFormatName(D3DXIMAGE_FILEFORMAT format, char* buffer, size_t size) {
  // The enum value is used as the index: 0 gives BMP and 3 gives PNG. A value of 7 or more, or a
  // negative one wrapped to a large size_t, takes the number path.
  const auto index = static_cast<size_t>(format);
  if (index < std::size(kFileFormats)) return kFileFormats[index];
  std::snprintf(buffer, size, "%u", static_cast<unsigned>(format));
  return buffer;
}

}  // namespace

// Linear search of kFormatNames. When nothing matches, the number is written into the caller's
// buffer and that buffer is returned, so the result lives only as long as the buffer.
const char* FormatName(D3DFORMAT format, char* buffer, size_t size) {
  for (const FormatNameRow& row : kFormatNames) {
    if (row.format == format) return row.name;
  }
  std::snprintf(buffer, size, "%u", static_cast<unsigned>(format));
  return buffer;
}

// Passes the image size limit to the platform reader. Only a fault of None counts as success;
// every other fault, an empty file included, is printed with the path and gives false.
bool ReadWholeFile(const char* path, std::vector<BYTE>* out) {
  const zplatform::InputFileCheck check =
      zplatform::ReadInputFile(path, zplatform::kMaxImageFileBytes, out);
  if (check.fault == zplatform::InputFault::None) return true;
  std::fprintf(stderr, "imgtool: %s: %s\n", path, zplatform::DescribeInputFault(check).c_str());
  return false;
}

int ImgtoolInfo(int argc, char** argv) {
  // argv starts after the subcommand name, so exactly one argument, the file, is accepted; any
  // other count is a usage error with exit code 2.
  if (argc != 1) {
    std::fprintf(stderr, "usage: imgtool info FILE\n");
    return 2;
  }
  std::vector<BYTE> data;
  if (!ReadWholeFile(argv[0], &data)) return 1;
  DecodedImage image;
  D3DXIMAGE_INFO info = {};
  // Only the info struct is printed, and the decoded image itself is not used. Any result other
  // than S_OK counts as failure, with the library's last failure text as the reason.
  if (DecodeImage(&image, data.data(), static_cast<UINT>(data.size()), &info, false) != S_OK) {
    std::fprintf(stderr, "imgtool: %s: %s\n", argv[0], ZgfxLastImageFailure());
    return 1;
  }
  // Each buffer is written only when its lookup falls back to a number, and a 32-bit unsigned
  // needs at most 10 digits plus the terminator.
  char number[16], fileFormat[16];
  std::printf(
      "Width=%u Height=%u Depth=%u MipLevels=%u Format=%s ResourceType=%u "
      "ImageFileFormat=%s\n",
      info.Width, info.Height, info.Depth, info.MipLevels,
      FormatName(info.Format, number, sizeof number), static_cast<unsigned>(info.ResourceType),
      FileFormatName(info.ImageFileFormat, fileFormat, sizeof fileFormat));
  return 0;
}
