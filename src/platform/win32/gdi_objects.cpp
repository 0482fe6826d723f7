// GDI stand-in: fonts, memory device contexts and DIB sections as handles. Every handle
// is checked against the table of live objects before use, so a stale, foreign or
// mistyped handle gets the documented failure instead of a crash.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "platform/win32/gdi_internal.h"

namespace zplatform {
namespace {

constexpr DWORD kErrorInvalidParameter = 87;

struct ObjectTable {
  std::unordered_set<GdiObject*> live;
  // What a fresh memory DC holds before anything is selected: the system font and a
  // 1 x 1 bitmap (empty here, so nothing is painted into it).
  FontObject systemFont;
  BitmapObject defaultBitmap;

  ObjectTable() {
    systemFont.kind = GdiKind::Font;
    systemFont.stock = true;
    defaultBitmap.kind = GdiKind::Bitmap;
    defaultBitmap.stock = true;
    live.insert(&systemFont);
    live.insert(&defaultBitmap);
  }
};

ObjectTable& Table() {
  static ObjectTable table;
  return table;
}

GdiObject* Lookup(const void* handle) {
  auto& live = Table().live;
  auto it = live.find(static_cast<GdiObject*>(const_cast<void*>(handle)));
  return it == live.end() ? nullptr : *it;
}

template <typename T>
T* LookupAs(const void* handle, GdiKind kind) {
  GdiObject* object = Lookup(handle);
  return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}

HFONT NewFont(const LOGFONTA& lf) {
  auto* font = new FontObject;
  font->kind = GdiKind::Font;
  font->lf = lf;
  Table().live.insert(font);
  return reinterpret_cast<HFONT>(static_cast<GdiObject*>(font));
}

void Destroy(GdiObject* object) {
  Table().live.erase(object);
  switch (object->kind) {
    case GdiKind::Font:
      delete static_cast<FontObject*>(object);
      break;
    case GdiKind::Bitmap: {
      auto* bitmap = static_cast<BitmapObject*>(object);
      std::free(bitmap->bits);
      delete bitmap;
      break;
    }
    case GdiKind::Dc:
      delete static_cast<DcObject*>(object);
      break;
  }
}

}  // namespace

DcObject* LookupDc(HDC hdc) { return LookupAs<DcObject>(hdc, GdiKind::Dc); }

FontFace* FaceOf(DcObject* dc) {
  FontObject* font = dc->font ? dc->font : &Table().systemFont;
  if (!font->face) font->face = RealiseFont(font->lf);
  return font->face;
}

}  // namespace zplatform

using namespace zplatform;

extern "C" {

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) {
    // A name longer than the field is cut to fit, keeping the terminating zero.
    const size_t n = strnlen(faceName, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, faceName, n);
  }
  return NewFont(lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  return NewFont(*lf);
}

// Fonts report their LOGFONTA; other objects have no description here.
int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) {
  auto* font = LookupAs<FontObject>(handle, GdiKind::Font);
  if (!font) return 0;
  if (!buffer) return sizeof(LOGFONTA);
  if (size <= 0) return 0;
  const int n = size < static_cast<int>(sizeof(LOGFONTA)) ? size : sizeof(LOGFONTA);
  std::memcpy(buffer, &font->lf, n);
  return n;
}

// An object still selected into a DC is not deleted (the DC would point at freed
// memory); the call fails as Windows documents for that misuse.
BOOL DeleteObject(HGDIOBJ handle) {
  GdiObject* object = Lookup(handle);
  if (!object || object->kind == GdiKind::Dc) return FALSE;
  if (object->stock) return TRUE;
  if (object->selections > 0) return FALSE;
  Destroy(object);
  return TRUE;
}

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !LookupDc(hdc)) return nullptr;
  auto* dc = new DcObject;
  dc->kind = GdiKind::Dc;
  dc->font = &Table().systemFont;
  dc->bitmap = &Table().defaultBitmap;
  Table().live.insert(dc);
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

BOOL DeleteDC(HDC hdc) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (dc->font) --dc->font->selections;
  if (dc->bitmap) --dc->bitmap->selections;
  Destroy(dc);
  return TRUE;
}

// 32-bit BI_RGB sections only (the only kind this system draws into); a negative height
// makes the rows run top-down.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
      header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  const size_t width = static_cast<size_t>(header.biWidth);
  const size_t height =
      static_cast<size_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  const size_t pitch = width * 4;
  // Sections larger than 1 GiB are refused rather than attempted.
  if (height > (size_t{1} << 30) / pitch) {
    SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return nullptr;
  }
  auto* memory = static_cast<uint8_t*>(std::calloc(height, pitch));
  if (!memory) {
    SetLastError(8);
    return nullptr;
  }
  auto* bitmap = new BitmapObject;
  bitmap->kind = GdiKind::Bitmap;
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  bitmap->topDown = header.biHeight < 0;
  bitmap->pitch = pitch;
  bitmap->bits = memory;
  Table().live.insert(bitmap);
  if (bits) *bits = memory;
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

// Returns the object of the same kind that was selected before, or null on failure. A
// bitmap can be selected into one DC at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
  DcObject* dc = LookupDc(hdc);
  GdiObject* object = Lookup(handle);
  if (!dc || !object) return nullptr;
  GdiObject* previous = nullptr;
  if (object->kind == GdiKind::Font) {
    previous = dc->font;
    dc->font = static_cast<FontObject*>(object);
  } else if (object->kind == GdiKind::Bitmap) {
    auto* bitmap = static_cast<BitmapObject*>(object);
    if (bitmap != dc->bitmap && bitmap->selections > 0 && !bitmap->stock) return nullptr;
    previous = dc->bitmap;
    dc->bitmap = bitmap;
  } else {
    return nullptr;
  }
  if (previous) --previous->selections;
  ++object->selections;
  return previous;
}

int SetBkMode(HDC hdc, int mode) {
  DcObject* dc = LookupDc(hdc);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  const int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->bkColor;
  dc->bkColor = color & 0xFFFFFF;
  return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DcObject* dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->textColor;
  dc->textColor = color & 0xFFFFFF;
  return previous;
}

// Drawing is synchronous here; there is no batch to flush.
BOOL GdiFlush(void) { return TRUE; }

}  // extern "C"
