// Image detection: tries the file decoders in a fixed order on data already in memory and
// clears what each failed attempt left before the next one.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textures/decode_formats.h"
#include "textures/image.h"
#include "textures/pixel_format.h"

namespace {

using DecoderFn = HRESULT (*)(const BYTE*, UINT, DecodedImage*);

struct DecoderEntry {
  D3DXIMAGE_FILEFORMAT fileFormat;
  DecoderFn decode;
};

// TGA has no signature, so it comes late; a bare DIB header is the weakest test of all.
constexpr DecoderEntry kDecoders[] = {
    {D3DXIFF_BMP, DecodeBmp},  {D3DXIFF_PPM, DecodePpm}, {D3DXIFF_DDS, DecodeDds},
    {D3DXIFF_JPG, DecodeJpeg}, {D3DXIFF_PNG, DecodePng}, {D3DXIFF_TGA, DecodeTga},
    {D3DXIFF_DIB, DecodeDib},
};

// Files whose first bytes name their format: a file that starts so but that its decoder
// refused without saying why is damaged rather than "not an image".
struct Signature {
  const char* bytes;
  size_t length;
  const char* name;
};

constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", 8, "PNG"},
    {"\xFF\xD8", 2, "JPEG"},
    {"DDS ", 4, "DDS"},
    {"BM", 2, "BMP"},
    {"P3", 2, "PPM"},
    {"P6", 2, "PPM"},
};

struct FaultRecord {
  ImageFault fault = ImageFault::None;
  char text[256] = "";
};

thread_local FaultRecord tFault;

void DestroyChain(DecodedImage* image) {
  // Levels are chained long and faces short: walk the level chain iteratively so a file
  // with many stored levels cannot exhaust the stack.
  while (image) {
    DecodedImage* next = image->nextLevel;
    image->nextLevel = nullptr;
    delete image;
    image = next;
  }
}

void SetWholeBox(DecodedImage* image) {
  for (DecodedImage* face = image; face; face = face->nextFace) {
    for (DecodedImage* level = face; level; level = level->nextLevel) {
      level->box = {0, 0, level->width, level->height, 0, level->depth};
    }
  }
}

}  // namespace

void ClearImage(DecodedImage* image) {
  if (image->ownsPixels) std::free(const_cast<BYTE*>(image->pixels));
  if (image->ownsPalette) std::free(image->palette);
  image->pixels = nullptr;
  image->palette = nullptr;
  image->ownsPixels = false;
  image->ownsPalette = false;
  DecodedImage* levels = image->nextLevel;
  DecodedImage* faces = image->nextFace;
  image->nextLevel = nullptr;
  image->nextFace = nullptr;
  DestroyChain(levels);
  DestroyChain(faces);
}

HRESULT AllocImagePixels(DecodedImage* image, UINT bytes, BYTE** out, bool zeroed) {
  BYTE* buffer = static_cast<BYTE*>(zeroed ? std::calloc(bytes ? bytes : 1, 1)
                                           : std::malloc(bytes ? bytes : 1));
  if (!buffer) return E_OUTOFMEMORY;
  image->pixels = buffer;
  image->ownsPixels = true;
  *out = buffer;
  return S_OK;
}

HRESULT AllocImagePalette(DecodedImage* image) {
  auto* palette = static_cast<PALETTEENTRY*>(std::malloc(256 * sizeof(PALETTEENTRY)));
  if (!palette) return E_OUTOFMEMORY;
  std::memset(palette, 255, 256 * sizeof(PALETTEENTRY));
  image->palette = palette;
  image->ownsPalette = true;
  return S_OK;
}

void ClearImageFault() {
  tFault.fault = ImageFault::None;
  tFault.text[0] = '\0';
}

HRESULT NoteImageFault(ImageFault fault, const char* format, ...) {
  if (tFault.fault != ImageFault::None) return E_FAIL;
  tFault.fault = fault;
  va_list args;
  va_start(args, format);
  std::vsnprintf(tFault.text, sizeof tFault.text, format, args);
  va_end(args);
  return E_FAIL;
}

ImageFault LastImageFault() { return tFault.fault; }

uint64_t ImagePixelBudget() {
  const char* text = std::getenv("ZARVEK_MAX_IMAGE_PIXELS");
  if (!text || !*text) return kDefaultImagePixelBudget;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return (*end == '\0' && value > 0 && text[0] != '-') ? value : kDefaultImagePixelBudget;
}

HRESULT CheckPixelBudget(const char* fileFormat, uint64_t width, uint64_t height, uint64_t depth) {
  const uint64_t budget = ImagePixelBudget();
  // Each factor is at most 32 bits: compare by division so the product cannot wrap.
  const uint64_t area = width * height;
  if (area <= budget && (depth <= 1 || area == 0 || depth <= budget / area)) return S_OK;
  if (depth > 1) {
    return NoteImageFault(ImageFault::TooLarge,
                          "the %s image is too large: %" PRIu64 " x %" PRIu64 " x %" PRIu64
                          " pixels, above the limit of %" PRIu64 " (ZARVEK_MAX_IMAGE_PIXELS)",
                          fileFormat, width, height, depth, budget);
  }
  return NoteImageFault(ImageFault::TooLarge,
                        "the %s image is too large: %" PRIu64 " x %" PRIu64
                        " pixels, above the limit of %" PRIu64 " (ZARVEK_MAX_IMAGE_PIXELS)",
                        fileFormat, width, height, budget);
}

extern "C" const char* ZgfxLastImageFailure(void) { return tFault.text; }

D3DFORMAT ExternalImageFormat(D3DFORMAT format) { return ExternalPixelFormat(format); }

HRESULT DecodeImage(DecodedImage* image, const void* data, UINT size, D3DXIMAGE_INFO* info,
                    bool loadAllLevels) {
  if (!image || (!data && size)) return D3DERR_INVALIDCALL;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  ClearImageFault();
  for (const DecoderEntry& entry : kDecoders) {
    ClearImage(image);
    image->fileFormat = entry.fileFormat;
    image->resourceType = D3DRTYPE_TEXTURE;
    image->loadAllLevels = loadAllLevels;
    if (entry.decode(bytes, size, image) != S_OK) continue;
    ClearImageFault();  // what an earlier decoder in the chain said no longer counts
    SetWholeBox(image);
    if (info) {
      UINT levels = 1;
      for (const DecodedImage* level = image->nextLevel; level; level = level->nextLevel) {
        ++levels;
      }
      info->Width = image->width;
      info->Height = image->height;
      info->Depth = image->depth;
      info->MipLevels = levels;
      info->Format = ExternalImageFormat(image->format);
      info->ResourceType = image->resourceType;
      info->ImageFileFormat = image->fileFormat;
    }
    return S_OK;
  }
  ClearImage(image);
  for (const Signature& s : kSignatures) {
    if (size >= s.length && std::memcmp(bytes, s.bytes, s.length) == 0) {
      NoteImageFault(ImageFault::Damaged, "the %s file is damaged", s.name);
    }
  }
  if (size == 0) NoteImageFault(ImageFault::File, "the file is empty");
  NoteImageFault(ImageFault::NotAnImage, "not an image any decoder accepts");
  return D3DXERR_INVALIDDATA;
}
