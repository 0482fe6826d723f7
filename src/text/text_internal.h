// Private interface of the text subsystem: the per-device TextRenderer shared by every
// font object of that device (GDI memory DC and bitmap, glyph textures, sprite, state
// blocks), and the list that finds it again for the next font.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/win32/cpu.h"
#include "platform/win32/win32.h"
#include "text/d3dx8core.h"

namespace ztext {

constexpr int kGlyphTextures = 8;  // the ring of managed tile textures

struct TextRenderer {
  LONG refs = 1;
  IDirect3DDevice8* device = nullptr;
  UINT currentTexture = 0;
  ID3DXSprite* sprite = nullptr;
  IDirect3DTexture8* textures[kGlyphTextures] = {};
  IDirect3DSurface8* surfaces[kGlyphTextures] = {};
  BOOL dynamic = FALSE;
  D3DFORMAT textureFormat = D3DFMT_A8R8G8B8;
  UINT textureWidth = 64;
  UINT textureHeight = 16;
  BOOL insideBegin = FALSE;
  DWORD savedState = 0;
  DWORD textState = 0;
  HDC dc = nullptr;
  BITMAPINFO bitmapInfo{};  // the height stays positive; CreateDIBSection gets it negated
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  BYTE* bits = nullptr;
  D3DFORMAT pixelFormat = D3DFMT_A8R8G8B8;
  HGDIOBJ savedFont = nullptr;
  TextRenderer* next = nullptr;
};

// The device's renderer with a reference added, made on first use.
HRESULT AcquireRenderer(IDirect3DDevice8* device, TextRenderer** renderer);
void ReleaseRenderer(TextRenderer* renderer);

HRESULT RendererBegin(TextRenderer* r);
HRESULT RendererEnd(TextRenderer* r);
HRESULT RendererOnLostDevice(TextRenderer* r);
HRESULT RendererOnResetDevice(TextRenderer* r);
// Text is ANSI (wide false) or UTF-16 (wide true).
INT RendererDrawText(TextRenderer* r, HFONT font, const void* text, bool wide, INT count,
                     LPRECT rect, DWORD format, D3DCOLOR color);

// Head of the list of live renderers, for tests.
TextRenderer* FirstRenderer();

// Bytes between rows of a 32-bit bitmap of this width.
inline UINT RowPitch(LONG width) { return (static_cast<UINT>(width) * 4 + 3) & ~3u; }

// Turns a row of n pixels of the glyph bitmap (grey text on black) into white with the grey
// level as alpha; `to` and `from` may be the same row. One variant per instruction set, all
// with the same results.
using GreyRowFn = void (*)(DWORD* to, const DWORD* from, UINT n);
void GreyRowToAlphaPlain(DWORD* to, const DWORD* from, UINT n);
// The variant written for exactly this instruction set, or null (none written, or not usable).
GreyRowFn GreyRowToAlphaFor(zplatform::Isa isa);
// The widest usable variant.
GreyRowFn ChooseGreyRowToAlpha();

}  // namespace ztext
