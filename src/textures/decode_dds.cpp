// DirectDraw surface decoder (the DDS file layout of the DirectX documentation): plain,
// palettised, luminance, bump, packed-YUV and DXT block formats, with their stored mipmap
// levels, cube faces and volume slices, all used in place.
#include <new>

#include "textures/decode_cursor.h"
#include "textures/decode_formats.h"

namespace {

// Set in the header flags when the depth field is meaningful; it also marks the image as a volume.
constexpr DWORD kDepthPresent = 0x800000;
// All six cube-face bits in the second caps field: a cube needs every face bit set, and a partial
// set is refused.
constexpr DWORD kCubeFaces = 0xFC00;
constexpr DWORD kFlagFourCC = 0x4;
constexpr DWORD kFlagPalette = 0x20;

// Which fields of the pixel format a row's flags make significant.
constexpr DWORD kTestsBits = 0xC4462, kTestsR = 0xE4040, kTestsG = 0xC4440, kTestsB = 0xC4040,
                kTestsA = 0x80003;

// One known pixel format. `flags` must equal the file's pixel-format flags exactly; the other
// fields are compared only when those flags mark them as significant.
struct DdsFormat {
  D3DFORMAT format;
  DWORD flags, fourCC, bits, r, g, b, a;
};

// Searched in order, and the first row that matches wins.
constexpr DdsFormat kDdsFormats[] = {
    {D3DFMT_R8G8B8, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_A8R8G8B8, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {D3DFMT_X8R8G8B8, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {D3DFMT_R5G6B5, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {D3DFMT_X1R5G5B5, 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {D3DFMT_A8P8, 0x21, 0, 16, 0, 0, 0, 0xFF00},
    {D3DFMT_P8, 0x20, 0, 8, 0, 0, 0, 0},
    {D3DFMT_A1R5G5B5, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {D3DFMT_A4R4G4B4, 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {D3DFMT_R3G3B2, 0x40, 0, 8, 0xE0, 0x1C, 0x3, 0},
    {D3DFMT_A8, 0x2, 0, 8, 0, 0, 0, 0xFF},
    {D3DFMT_A8R3G3B2, 0x41, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {D3DFMT_X4R4G4B4, 0x40, 0, 16, 0xF00, 0xF0, 0xF, 0},
    {D3DFMT_A2B10G10R10, 0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {D3DFMT_G16R16, 0x40, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_L8, 0x20000, 0, 8, 0xFF, 0, 0, 0},
    {D3DFMT_A8L8, 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00},
    {D3DFMT_A4L4, 0x20001, 0, 8, 0xF, 0, 0, 0xF0},
    {D3DFMT_V8U8, 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0},
    {D3DFMT_L6V5U5, 0x40000, 0, 16, 0x1F, 0x3E0, 0xFC00, 0},
    {D3DFMT_X8L8V8U8, 0x40000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {D3DFMT_Q8W8V8U8, 0x80000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {D3DFMT_V16U16, 0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {D3DFMT_W11V11U10, 0x80000, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0},
    {D3DFMT_A2W10V10U10, 0x80001, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {D3DFMT_UYVY, 0x4, D3DFMT_UYVY, 0, 0, 0, 0, 0},
    {D3DFMT_YUY2, 0x4, D3DFMT_YUY2, 0, 0, 0, 0, 0},
    {D3DFMT_DXT1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0},
    {D3DFMT_DXT2, 0x4, D3DFMT_DXT2, 0, 0, 0, 0, 0},
    {D3DFMT_DXT3, 0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0},
    {D3DFMT_DXT4, 0x4, D3DFMT_DXT4, 0, 0, 0, 0, 0},
    {D3DFMT_DXT5, 0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0},
    {D3DFMT_D16_LOCKABLE, 0x400, 0, 16, 0, 0xFFFF, 0, 0},
};

// Reads the 32-byte pixel-format block at header offset 76. For flags 0x40, the bit count and the
// red, green and blue masks are compared but not alpha, because 0x40 & kTestsA is 0. For 0x41 the
// alpha mask is compared too. The result points into the static table.
const DdsFormat* MatchFormat(const BYTE* header) {
  if (LoadLe32(header + 76) != 32) return nullptr;
  const DWORD flags = LoadLe32(header + 80);
  for (const DdsFormat& row : kDdsFormats) {
    if (row.flags != flags) continue;
    if ((flags & kFlagFourCC) && LoadLe32(header + 84) != row.fourCC) continue;
    if ((flags & kTestsBits) && LoadLe32(header + 88) != row.bits) continue;
    if ((flags & kTestsR) && LoadLe32(header + 92) != row.r) continue;
    if ((flags & kTestsG) && LoadLe32(header + 96) != row.g) continue;
    if ((flags & kTestsB) && LoadLe32(header + 100) != row.b) continue;
    if ((flags & kTestsA) && LoadLe32(header + 104) != row.a) continue;
    return &row;
  }
  return nullptr;
}

// Row bytes and row count of one slice: DXT formats store rows of 4 x 4 blocks, the packed
// YUV formats pairs of pixels in four bytes.
void SliceLayout(const DdsFormat& f, uint64_t width, uint64_t height, uint64_t* rowBytes,
                 uint64_t* rows) {
  // Worked example: a DXT1 image 10 x 6 gives rowBytes (13/4)*8 = 24 and 2 block rows. A 16-bit
  // plain format 5 wide gives 10 bytes per row. The table's block and YUV rows carry bits 0, so
  // they rely on their own cases here.
  switch (f.format) {
    case D3DFMT_DXT1:
      *rowBytes = (width + 3) / 4 * 8;
      *rows = (height + 3) / 4;
      return;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      *rowBytes = (width + 3) / 4 * 16;
      *rows = (height + 3) / 4;
      return;
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
      *rowBytes = (width + 1) / 2 * 4;
      *rows = height;
      return;
    default:
      *rowBytes = f.bits / 8 * width;
      *rows = height;
  }
}

}  // namespace

// The header is the magic value plus 124 bytes, 128 in all. Pixel data follows it directly, or
// follows the palette when there is one.
HRESULT DecodeDds(const BYTE* data, UINT size, DecodedImage* image) {
  if (size < 128 || LoadLe32(data) != 0x20534444) return E_FAIL;
  const DWORD flags = LoadLe32(data + 8);
  const UINT height = LoadLe32(data + 12);
  const UINT width = LoadLe32(data + 16);
  // Depth is read only when the flag says so, and a stated depth of 0 counts as 1.
  UINT depth = (flags & kDepthPresent) ? LoadLe32(data + 24) : 1;
  if (depth == 0) depth = 1;
  const UINT mipCount = LoadLe32(data + 28);
  const DWORD caps2 = LoadLe32(data + 112);
  // An image without pixels has nothing to use in place.
  if (width == 0 || height == 0) return E_FAIL;
  // Only the base level is checked against the budget, since later levels are never larger.
  if (FAILED(CheckPixelBudget("DDS", width, height, depth))) return E_FAIL;

  const bool volume = (flags & kDepthPresent) != 0;
  UINT faces = 1;
  if ((caps2 & kCubeFaces) == kCubeFaces) {
    faces = 6;
  } else if (caps2 & kCubeFaces) {
    return E_FAIL;
  }
  const DdsFormat* format = MatchFormat(data);
  if (!format) return E_FAIL;
  // When the cube bits and the depth flag are both set, the cube wins.
  image->resourceType =
      faces == 6 ? D3DRTYPE_CUBETEXTURE : (volume ? D3DRTYPE_VOLUMETEXTURE : D3DRTYPE_TEXTURE);

  ByteCursor in{data, size, 128};
  PALETTEENTRY* palette = nullptr;
  if (format->flags & kFlagPalette) {
    // 256 four-byte entries, used in place as PALETTEENTRY. Every face and level shares the one
    // pointer, and the image does not own it.
    const BYTE* table = in.Take(1024);
    if (!table) return E_FAIL;
    palette = reinterpret_cast<PALETTEENTRY*>(const_cast<BYTE*>(table));
  }

  // A mipmap count of 0 means the single base level.
  const UINT levels = mipCount ? mipCount : 1;
  DecodedImage* face = image;
  // The file holds all levels of face 0, then all levels of face 1, and so on. The cursor
  // therefore runs straight through. If an allocation fails, the faces already chained stay
  // attached for the detection step to clear.
  for (UINT f = 0; f < faces; ++f) {
    if (f > 0) {
      face->nextFace = new (std::nothrow) DecodedImage;
      if (!face->nextFace) return E_OUTOFMEMORY;
      face = face->nextFace;
      // New nodes copy the fields that detection set on the head image.
      face->fileFormat = image->fileFormat;
      face->resourceType = image->resourceType;
      face->loadAllLevels = image->loadAllLevels;
    }
    DecodedImage* level = face;
    // Each face restarts at full size.
    uint64_t w = width, h = height, d = depth;
    for (UINT l = 0; l < levels; ++l) {
      if (l > 0) {
        level->nextLevel = new (std::nothrow) DecodedImage;
        if (!level->nextLevel) return E_OUTOFMEMORY;
        level = level->nextLevel;
        level->fileFormat = image->fileFormat;
        level->resourceType = image->resourceType;
        level->loadAllLevels = image->loadAllLevels;
      }
      uint64_t rowBytes, rows;
      SliceLayout(*format, w, h, &rowBytes, &rows);
      uint32_t slice, levelBytes;
      // Worked example: a 4 x 4 x 4 A8R8G8B8 volume gives rowBytes 16 and 4 rows, so slice is 64
      // and levelBytes is 256. Any product past 32 bits is refused.
      if (!MulSize32(rowBytes, rows, 1, &slice) || !MulSize32(slice, d, 1, &levelBytes)) {
        return E_FAIL;
      }
      // The level's pixels point into the file data and are not copied.
      const BYTE* pixels = in.Take(levelBytes);
      if (!pixels) return NoteImageFault(ImageFault::Truncated, "the DDS file is truncated");
      level->format = format->format;
      level->pixels = pixels;
      level->palette = palette;
      level->width = static_cast<UINT>(w);
      level->height = static_cast<UINT>(h);
      level->depth = static_cast<UINT>(d);
      // The pitch is the unpadded stored row; for DXT it is one row of 4 x 4 blocks.
      level->rowPitch = static_cast<UINT>(rowBytes);
      level->slicePitch = volume ? slice : 0;
      // Each side halves down to 1. For example, 5 x 3 becomes 2 x 1 and then 1 x 1.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      d = d > 1 ? d / 2 : 1;
    }
  }
  return S_OK;
}
