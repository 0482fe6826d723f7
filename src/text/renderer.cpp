// The shared TextRenderer: one per device. GDI lays out and rasterises each call's text
// white on black into a 32-bit DIB section; the block is cut into tiles of the glyph
// texture size, each tile's grey levels become the alpha of white texels, and the sprite
// draws every tile as one quad in the caller's colour. Nothing is cached between calls.
#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <initializer_list>
#include <new>
#include <vector>

#include "mathlib/d3dx8math.h"
#include "platform/win32/cpu.h"
#include "text/text_internal.h"
#include "textures/d3dx8tex.h"

namespace ztext {
namespace {

// Head of the list of live renderers, one per device. Initialise pushes each new renderer onto the
// front, AcquireRenderer searches it by device pointer, and Unlink takes a renderer out when
// Destroy runs.
TextRenderer* gRenderers = nullptr;

// Walks the addresses of the links rather than the nodes, so removing the head needs no special
// case. A renderer that is not in the list is left alone.
void Unlink(TextRenderer* r) {
  for (TextRenderer** link = &gRenderers; *link; link = &(*link)->next) {
    if (*link == r) {
      *link = r->next;
      return;
    }
  }
}

// Each member is checked before it is released, so this also tears down a renderer whose
// Initialise stopped partway. The state blocks are deleted while the device reference is still
// held. The DC's original bitmap and font are selected back in before the DIB section is deleted,
// because GDI will not delete a bitmap that is still selected into a DC.
void Destroy(TextRenderer* r) {
  if (r->device) {
    if (r->savedState) r->device->DeleteStateBlock(r->savedState);
    if (r->textState) r->device->DeleteStateBlock(r->textState);
  }
  for (int i = 0; i < kGlyphTextures; ++i) {
    if (r->surfaces[i]) r->surfaces[i]->Release();
    if (r->textures[i]) r->textures[i]->Release();
  }
  if (r->sprite) r->sprite->Release();
  if (r->device) r->device->Release();
  if (r->dc) {
    if (r->savedFont) SelectObject(r->dc, r->savedFont);
    if (r->previousBitmap) SelectObject(r->dc, r->previousBitmap);
  }
  if (r->bitmap) DeleteObject(r->bitmap);
  if (r->dc) DeleteDC(r->dc);
  Unlink(r);
  delete r;
}

HRESULT Initialise(TextRenderer* r, IDirect3DDevice8* device) {
  // The renderer is linked first, so Destroy's Unlink finds it whatever step fails below.
  r->next = gRenderers;
  gRenderers = r;
  r->device = device;
  device->AddRef();
  D3DCAPS8 caps{};
  if (HRESULT hr = device->GetDeviceCaps(&caps); FAILED(hr)) return hr;
  // With dynamic textures, one default-pool texture is rewritten with a discard lock for each
  // tile. Without them, kGlyphTextures managed textures are used in turn.
  r->dynamic = (caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) ? TRUE : FALSE;
  // These are requested values only: RendererOnResetDevice passes them to
  // D3DXCheckTextureRequirements, which may change the width, height and format in place.
  r->textureWidth = 64;
  r->textureHeight = 16;
  r->textureFormat = D3DFMT_A8R8G8B8;
  if (HRESULT hr = RendererOnResetDevice(r); FAILED(hr)) return hr;
  if (HRESULT hr = D3DXCreateSprite(device, &r->sprite); FAILED(hr)) return hr;

  // bitmapInfo records the section's size with a positive height, and Grow reads that size back.
  // The section itself is made top-down, so row 0 sits at the start of bits, which the bits + row
  // * pitch addressing relies on.
  BITMAPINFOHEADER& h = r->bitmapInfo.bmiHeader;
  h = BITMAPINFOHEADER{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = 256;
  h.biHeight = 256;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  r->pixelFormat = D3DFMT_A8R8G8B8;

  r->dc = CreateCompatibleDC(nullptr);
  if (!r->dc) return E_OUTOFMEMORY;
  BITMAPINFO topDown = r->bitmapInfo;
  topDown.bmiHeader.biHeight = -h.biHeight;
  void* bits = nullptr;
  r->bitmap = CreateDIBSection(r->dc, &topDown, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!r->bitmap) return E_OUTOFMEMORY;
  r->bits = static_cast<BYTE*>(bits);
  // Black, opaque background and white text leave each pixel's colour channels equal to the glyph
  // coverage, which GreyToAlpha later moves into alpha.
  SetBkMode(r->dc, OPAQUE);
  SetBkColor(r->dc, 0x000000);
  SetTextColor(r->dc, 0xFFFFFF);
  // The DC's original bitmap is kept so that Destroy can select it back before deleting the
  // section.
  r->previousBitmap = SelectObject(r->dc, r->bitmap);
  return S_OK;
}

// Grows the bitmap by half again per step until the block fits. False when the new
// section cannot be made; the old one then stays.
bool Grow(TextRenderer* r, UINT w, UINT h) {
  BITMAPINFOHEADER& header = r->bitmapInfo.bmiHeader;
  UINT width = static_cast<UINT>(header.biWidth), height = static_cast<UINT>(header.biHeight);
  if (w <= width && h <= height) return true;
  // Sizes past what a LONG can describe are refused instead of wrapping around.
  constexpr UINT kLimit = 0x7FFFFFFF / 4;
  // Four bytes per pixel: the byte size of a row must still fit in a LONG.
  if (w > kLimit || h > kLimit) return false;
  while (width < w) width += std::max(width / 2, 1u);
  while (height < h) height += std::max(height / 2, 1u);
  // From 256, a block 600 wide takes three steps, 256→384→576→864; the height grows the same way
  // on its own. The new section is made top-down, like the first one.
  BITMAPINFO info = r->bitmapInfo;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(r->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  // The new bitmap is selected before the old one is deleted, because GDI will not delete a bitmap
  // while it is selected. The fonts and colours set on the DC stay.
  SelectObject(r->dc, bitmap);
  DeleteObject(r->bitmap);
  r->bitmap = bitmap;
  r->bits = static_cast<BYTE*>(bits);
  // The size is recorded only after the new section exists, so a failure keeps the old size and
  // bits consistent.
  header.biWidth = static_cast<LONG>(width);
  header.biHeight = static_cast<LONG>(height);
  return true;
}

// Copies one tile into the current glyph texture; false when the upload fails.
bool Upload(TextRenderer* r, const RECT& tile) {
  // Tiles are cut at the texture size, so tw and th never exceed it.
  const UINT tw = static_cast<UINT>(tile.right - tile.left);
  const UINT th = static_cast<UINT>(tile.bottom - tile.top);
  IDirect3DSurface8* surface = r->surfaces[r->currentTexture];
  // The surface is null after a lost device with dynamic textures, until OnResetDevice creates it
  // again.
  if (!surface) return false;
  const UINT pitch = RowPitch(r->bitmapInfo.bmiHeader.biWidth);
  // For other formats, RendererDrawText has already turned the block into white texels with alpha.
  // Here D3DX converts the tile from A8R8G8B8 into the texture's format, with point filtering, at
  // the texture's top-left corner.
  if (r->textureFormat != D3DFMT_A8R8G8B8) {
    const RECT dest{0, 0, static_cast<LONG>(tw), static_cast<LONG>(th)};
    return SUCCEEDED(D3DXLoadSurfaceFromMemory(surface, nullptr, &dest, r->bits, r->pixelFormat,
                                               pitch, nullptr, &tile, D3DX_FILTER_POINT, 0));
  }
  D3DLOCKED_RECT locked{};
  const RECT dest{0, 0, static_cast<LONG>(tw), static_cast<LONG>(th)};
  // A discard lock covers the whole dynamic surface. A managed surface is locked only over the
  // tile's rectangle. Texels outside the tile keep their old contents, but the quad samples only
  // the tile.
  const HRESULT hr = r->dynamic
                         ? surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)
                         : surface->LockRect(&locked, &dest, D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) return false;
  const GreyRowFn greyRow = ChooseGreyRowToAlpha();
  for (UINT y = 0; y < th; ++y) {
    // Source rows are tile.top + y rows into the DIB and tile.left 32-bit pixels across.
    // Destination rows step by the lock's own pitch, which may be wider than tw * 4.
    const auto* src = reinterpret_cast<const DWORD*>(r->bits + (tile.top + y) * pitch) + tile.left;
    auto* dst = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
    greyRow(dst, src, tw);
  }
  surface->UnlockRect();
  return true;
}

}  // namespace

TextRenderer* FirstRenderer() { return gRenderers; }

// Fonts on the same device share one renderer and one reference count. If Initialise fails,
// Destroy unlinks and frees the partly built renderer, and *out is left untouched.
HRESULT AcquireRenderer(IDirect3DDevice8* device, TextRenderer** out) {
  for (TextRenderer* r = gRenderers; r; r = r->next) {
    if (r->device == device) {
      ++r->refs;
      *out = r;
      return S_OK;
    }
  }
  auto* r = new (std::nothrow) TextRenderer;
  if (!r) return E_OUTOFMEMORY;
  if (HRESULT hr = Initialise(r, device); FAILED(hr)) {
    Destroy(r);
    return hr;
  }
  *out = r;
  return S_OK;
}

void ReleaseRenderer(TextRenderer* r) {
  // The last release destroys the renderer and removes it from the list.
  if (--r->refs == 0) Destroy(r);
}

HRESULT RendererOnResetDevice(TextRenderer* r) {
  // Existing textures mean there is nothing to rebuild. Managed textures survive a lost device,
  // and OnLostDevice clears them only in the dynamic case.
  if (r->textures[0]) return S_OK;
  const DWORD usage = r->dynamic ? D3DUSAGE_DYNAMIC : 0;
  const D3DPOOL pool = r->dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  const int count = r->dynamic ? 1 : kGlyphTextures;
  if (HRESULT hr = D3DXCheckTextureRequirements(r->device, &r->textureWidth, &r->textureHeight,
                                                nullptr, usage, &r->textureFormat, pool);
      FAILED(hr))
    return hr;
  for (int i = 0; i < count; ++i) {
    if (HRESULT hr = D3DXCreateTexture(r->device, r->textureWidth, r->textureHeight, 1, usage,
                                       r->textureFormat, pool, &r->textures[i]);
        FAILED(hr))
      return hr;
    if (HRESULT hr = r->textures[i]->GetSurfaceLevel(0, &r->surfaces[i]); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The state blocks are deleted and zeroed so that RendererBegin records them again. Default-pool
// textures are released before the device is reset; managed ones are kept. currentTexture goes
// back to 0 because the dynamic case only ever uses slot 0.
HRESULT RendererOnLostDevice(TextRenderer* r) {
  if (r->device) {
    if (r->savedState) r->device->DeleteStateBlock(r->savedState);
    if (r->textState) r->device->DeleteStateBlock(r->textState);
    r->savedState = r->textState = 0;
  }
  if (r->sprite) r->sprite->OnLostDevice();
  if (r->dynamic) {
    for (int i = 0; i < kGlyphTextures; ++i) {
      if (r->surfaces[i]) r->surfaces[i]->Release();
      if (r->textures[i]) r->textures[i]->Release();
      r->surfaces[i] = nullptr;
      r->textures[i] = nullptr;
    }
    r->currentTexture = 0;
  }
  return S_OK;
}

HRESULT RendererBegin(TextRenderer* r) {
  if (r->insideBegin) return D3DERR_INVALIDCALL;
  // If either block is missing, both are recorded again the same way. One is captured over at each
  // Begin, and the other is applied, turning depth testing off for text.
  if (!r->savedState || !r->textState) {
    if (r->savedState) r->device->DeleteStateBlock(r->savedState);
    if (r->textState) r->device->DeleteStateBlock(r->textState);
    r->savedState = r->textState = 0;
    for (DWORD* block : {&r->savedState, &r->textState}) {
      r->device->BeginStateBlock();
      r->device->SetRenderState(D3DRS_ZENABLE, FALSE);
      r->device->EndStateBlock(block);
    }
  }
  // The sprite's Begin runs first, and RendererEnd undoes the two steps in reverse order.
  if (HRESULT hr = r->sprite->Begin(); FAILED(hr)) return hr;
  r->device->CaptureStateBlock(r->savedState);
  r->device->ApplyStateBlock(r->textState);
  r->insideBegin = TRUE;
  return S_OK;
}

HRESULT RendererEnd(TextRenderer* r) {
  if (!r->insideBegin) return D3DERR_INVALIDCALL;
  r->device->ApplyStateBlock(r->savedState);
  r->sprite->End();
  r->insideBegin = FALSE;
  return S_OK;
}

// Measures the text with DT_CALCRECT, places the block in the caller's rectangle, draws it for
// real at the DIB's origin, then uploads it tile by tile and draws each tile through the sprite.
// Returns GDI's height, or 0 for null text or rect, a failed conversion or a failed Grow.
INT RendererDrawText(TextRenderer* r, HFONT font, const void* text, bool wide, INT count,
                     LPRECT rect, DWORD format, D3DCOLOR color) {
  if (!text || !rect) return 0;
  // The rectangle arithmetic is 32-bit and wraps, done unsigned so that it is defined.
  const UINT left = static_cast<UINT>(rect->left), top = static_cast<UINT>(rect->top);
  const UINT right = static_cast<UINT>(rect->right), bottom = static_cast<UINT>(rect->bottom);
  // A rectangle whose right edge is left of its left edge wraps to a very large width here.
  const UINT W = right - left;
  const UINT H = bottom - top;

  // Systems outside the NT family draw wide text through the ANSI path.
  if (wide) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version) && version.dwPlatformId != VER_PLATFORM_WIN32_NT) {
      const auto* w = static_cast<LPCWSTR>(text);
      const int needed = WideCharToMultiByte(CP_ACP, 0, w, count, nullptr, 0, nullptr, nullptr);
      if (needed <= 0) return 0;
      // The buffer is rounded up to a multiple of four bytes: 5 needed gives 8. The converted text
      // is then drawn through the ANSI path with n as its count.
      std::vector<char> converted((static_cast<size_t>(needed) + 3) & ~size_t{3});
      const int n = WideCharToMultiByte(CP_ACP, 0, w, count, converted.data(),
                                        static_cast<int>(converted.size()), nullptr, nullptr);
      if (n <= 0) return 0;
      return RendererDrawText(r, font, converted.data(), false, n, rect, format, color);
    }
  }
  auto draw = [&](LPRECT box, UINT flags) {
    return wide ? DrawTextW(r->dc, static_cast<LPCWSTR>(text), count, box, flags)
                : DrawTextA(r->dc, static_cast<LPCSTR>(text), count, box, flags);
  };

  HGDIOBJ previous = SelectObject(r->dc, font);
  // Only the first object replaced is kept, so savedFont stays the DC's original font across calls
  // with different fonts.
  if (!r->savedFont) r->savedFont = previous;

  RECT measured{0, 0, static_cast<LONG>(W), static_cast<LONG>(H)};
  INT result = draw(&measured, format | DT_CALCRECT);
  const UINT bw = static_cast<UINT>(measured.right) - static_cast<UINT>(measured.left);
  const UINT bh = static_cast<UINT>(measured.bottom) - static_cast<UINT>(measured.top);
  UINT w = bw, h = bh;
  // Unless DT_CALCRECT or DT_NOCLIP is set, the block is clipped to the rectangle: 300×20 measured
  // in a 200×50 rectangle gives 200×20.
  if (!(format & DT_CALCRECT) && !(format & DT_NOCLIP)) {
    w = std::min(bw, W);
    h = std::min(bh, H);
  }

  // Centring halves arithmetically: the sum is signed.
  UINT x = left, y = top;
  // With left 100, right 300 and w 120, DT_RIGHT gives x = 180 and DT_CENTER gives (100 + 300 −
  // 120) >> 1 = 140. The signed shift keeps negative sums negative: −140 gives −70.
  if (format & DT_RIGHT)
    x = right - w;
  else if (format & DT_CENTER)
    x = static_cast<UINT>(static_cast<LONG>(left + right - w) >> 1);
  if (format & DT_BOTTOM)
    y = bottom - h;
  else if (format & DT_VCENTER)
    y = static_cast<UINT>(static_cast<LONG>(top + bottom - h) >> 1);

  // Only the placed block is written back; nothing is drawn, and the result is the measured
  // height.
  if (format & DT_CALCRECT) {
    *rect = RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w),
                 static_cast<LONG>(y + h)};
    return result;
  }

  if (!Grow(r, w, h)) return 0;
  const UINT pitch = RowPitch(r->bitmapInfo.bmiHeader.biWidth);
  // Only the w×h corner that will be tiled is cleared, so pixels from an earlier, larger block do
  // not show in this one.
  for (UINT row = 0; row < h; ++row) std::memset(r->bits + row * pitch, 0, w * 4);
  RECT block{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  result = draw(&block, format);

  // Formats other than A8R8G8B8 go through D3DX's copy, which moves pixels as they are stored, so
  // the block is converted here in place. The A8R8G8B8 path converts each row inside Upload
  // instead.
  if (r->textureFormat != D3DFMT_A8R8G8B8) {
    const auto greyToAlpha = ChooseGreyRowToAlpha();
    for (UINT row = 0; row < h; ++row) {
      auto* p = reinterpret_cast<DWORD*>(r->bits + row * pitch);
      greyToAlpha(p, p, w);
    }
  }

  // Without a caller's Begin, this call brackets itself. If that Begin fails, drawing goes on and
  // End is skipped.
  const bool ranBegin = !r->insideBegin && SUCCEEDED(RendererBegin(r));
  bool failed = false;
  // Row by row: a 150×20 block with 64×16 textures gives tiles 64, 64 and 22 wide at heights 16
  // and then 4, six in all. A failure stops both loops.
  for (UINT y0 = 0; y0 < h && !failed; y0 += r->textureHeight) {
    for (UINT x0 = 0; x0 < w; x0 += r->textureWidth) {
      const RECT tile{static_cast<LONG>(x0), static_cast<LONG>(y0),
                      static_cast<LONG>(std::min(x0 + r->textureWidth, w)),
                      static_cast<LONG>(std::min(y0 + r->textureHeight, h))};
      if (!Upload(r, tile)) {
        failed = true;
        break;
      }
      const RECT source{0, 0, tile.right - tile.left, tile.bottom - tile.top};
      // The tile's place, formed as unsigned 32-bit sums like the block's offsets.
      const D3DXVECTOR2 translation(static_cast<float>(x + x0), static_cast<float>(y + y0));
      // The texels are white with coverage as alpha, so modulating them by the diffuse colour
      // draws the text in the caller's colour.
      if (FAILED(r->sprite->Draw(r->textures[r->currentTexture], &source, nullptr, nullptr, 0.0f,
                                 &translation, color))) {
        failed = true;
        break;
      }
      // Managed textures are used in turn, so the next tile is written to a different texture than
      // the one just drawn.
      if (!r->dynamic) r->currentTexture = (r->currentTexture + 1) % kGlyphTextures;
    }
  }
  if (ranBegin) RendererEnd(r);
  // GDI's height is returned even if a tile failed to upload or draw.
  return result;
}

// ---- Grey to alpha ------------------------------------------------------------------------

namespace {

// The low byte, equal to the grey level for white text on black, becomes alpha, and the colour is
// forced to white: 0x00808080 becomes 0x80FFFFFF.
inline DWORD GreyToAlpha(DWORD pixel) { return (pixel << 24) | 0x00FFFFFF; }

}  // namespace

void GreyRowToAlphaPlain(DWORD* to, const DWORD* from, UINT n) {
  // to and from may be the same row; each element is read before it is written.
  for (UINT x = 0; x < n; ++x) to[x] = GreyToAlpha(from[x]);
}

#if defined(__SSE2__)
// Four pixels at a time.
void GreyRowToAlphaSse2(DWORD* to, const DWORD* from, UINT n) {
  const __m128i white = _mm_set1_epi32(0x00FFFFFF);
  UINT x = 0;
  // Unaligned loads and stores; the zero to three pixels left over go through the plain loop.
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                     _mm_or_si128(_mm_slli_epi32(p, 24), white));
  }
  GreyRowToAlphaPlain(to + x, from + x, n - x);
}

// Eight pixels at a time, the rest four at a time.
__attribute__((target("avx2"))) void GreyRowToAlphaAvx2(DWORD* to, const DWORD* from, UINT n) {
  const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
  UINT x = 0;
  // Up to seven pixels are left over; the SSE2 routine handles any four of them and passes the
  // rest to the plain loop.
  for (; x + 8 <= n; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                        _mm256_or_si256(_mm256_slli_epi32(p, 24), white));
  }
  GreyRowToAlphaSse2(to + x, from + x, n - x);
}
#endif

GreyRowFn GreyRowToAlphaFor(zplatform::Isa isa) {
  // Returns null when IsaUsable rejects the value or this build has no routine for it.
  if (!zplatform::IsaUsable(isa)) return nullptr;
  switch (isa) {
    case zplatform::Isa::kPlain:
      return GreyRowToAlphaPlain;
#if defined(__SSE2__)
    case zplatform::Isa::kSse2:
      return GreyRowToAlphaSse2;
    case zplatform::Isa::kAvx2:
      return GreyRowToAlphaAvx2;
#endif
    default:
      return nullptr;
  }
}

GreyRowFn ChooseGreyRowToAlpha() {
  // Tries each value from UsableIsa() down to 1 and takes the first that has a routine. The plain
  // routine is the fallback.
  for (int isa = static_cast<int>(zplatform::UsableIsa()); isa > 0; --isa)
    if (GreyRowFn fn = GreyRowToAlphaFor(static_cast<zplatform::Isa>(isa))) return fn;
  return GreyRowToAlphaPlain;
}

}  // namespace ztext
