// Images in memory: the decoded-image record and the detection entry that runs the seven
// file decoders (BMP, PPM, DDS, JPEG, PNG, TGA, DIB) over a file already in memory.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "textures/d3dx8tex.h"

// Formats with 16 bits per channel exist only inside the library, for decoded images whose
// samples are 16-bit (PNG). Their codes are FourCCs so they never collide with real formats.
constexpr D3DFORMAT kFormatWideL16 = static_cast<D3DFORMAT>(0x36314C20);           // " L16"
constexpr D3DFORMAT kFormatWideA16L16 = static_cast<D3DFORMAT>(0x36314C41);        // "AL16"
constexpr D3DFORMAT kFormatWideR16G16B16 = static_cast<D3DFORMAT>(0x36315220);     // " R16"
constexpr D3DFORMAT kFormatWideA16R16G16B16 = static_cast<D3DFORMAT>(0x36315241);  // "AR16"

struct DecodedImage;
struct DecodeTarget;  // textures/decode_target.h

// Frees what the image owns (pixels, palette, both chains) and empties it.
void ClearImage(DecodedImage* image);

struct ImageBox {
  UINT left, top, right, bottom, front, back;
};

// One stored level of one face. The record the caller holds heads the chains; the records
// reached through nextLevel and nextFace are owned by it and freed with it.
struct DecodedImage {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  const BYTE* pixels = nullptr;     // first byte of the top row
  PALETTEENTRY* palette = nullptr;  // 256 entries, for D3DFMT_P8 (and A8P8) images
  UINT width = 0, height = 0, depth = 0;
  ImageBox box = {};
  UINT rowPitch = 0;    // for DXT formats: one row of 4 x 4 blocks
  UINT slicePitch = 0;  // 0 for 2-D images
  bool ownsPixels = false, ownsPalette = false;
  bool loadAllLevels = true;  // false: read the header only
  // Rows the caller offers for the top level (not owned); see decode_target.h.
  const DecodeTarget* target = nullptr;
  D3DRESOURCETYPE resourceType = D3DRTYPE_TEXTURE;
  D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
  DecodedImage* nextLevel = nullptr;
  DecodedImage* nextFace = nullptr;

  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  ~DecodedImage() { ClearImage(this); }
};

// Identifies the file by trying each decoder in turn and fills an empty image. Returns S_OK,
// or D3DXERR_INVALIDDATA when no decoder accepts the data. With loadAllLevels false only the
// header is read (pixels may then be unset). info, when given, receives the top level's size,
// the number of stored levels, the external format, the resource type and the file format.
HRESULT DecodeImage(DecodedImage* image, const void* data, UINT size, D3DXIMAGE_INFO* info,
                    bool loadAllLevels);

// Why the last image failed to load, kept per thread for messages: the entries still answer
// with HRESULTs, and ZgfxLastImageFailure (d3dx8tex.h) gives the reason to whoever asks.
enum class ImageFault { None, NotAnImage, Damaged, Truncated, TooLarge, File, Other };

// Forgets the reason kept on this thread.
void ClearImageFault();
// Keeps the reason (printf-style text, a clause such as "the PNG file is truncated") unless
// one is already kept since the last ClearImageFault: the first decoder to say why wins.
// Returns E_FAIL, so a decoder can return what it notes.
HRESULT NoteImageFault(ImageFault fault, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
ImageFault LastImageFault();

// The most pixels (width x height x depth) an image may have before anything is decoded or
// allocated for it: 64 Mpixel (8192 x 8192), or ZARVEK_MAX_IMAGE_PIXELS when set to a number.
constexpr uint64_t kDefaultImagePixelBudget = uint64_t{8192} * 8192;
uint64_t ImagePixelBudget();
// S_OK within the budget; otherwise E_FAIL with a "too large" reason naming the file format.
HRESULT CheckPixelBudget(const char* fileFormat, uint64_t width, uint64_t height,
                         uint64_t depth = 1);

// The format the world outside the library sees for a decoded format: the wide 16-bit
// formats map to their 8-bit counterparts, every other format is its own.
D3DFORMAT ExternalImageFormat(D3DFORMAT format);
