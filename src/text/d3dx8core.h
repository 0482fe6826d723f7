// The text interface of the graphics utility library: the font object made from a GDI
// font, and the sprite that draws its glyph tiles, as the public D3DX8 documentation
// describes them. All entries have C linkage and are exported by libzgfx.so.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

// The release of this interface, for D3DXCheckVersion.
#define D3DX_SDK_VERSION 1

// The math types come from mathlib/d3dx8math.h; callers of the sprite's Draw include it.
struct D3DXVECTOR2;
struct D3DXMATRIX;

// Exported from libzgfx.so: the library is built with hidden symbols by default.
#pragma GCC visibility push(default)
// The interface id of ID3DXFont, for QueryInterface.
extern "C" const IID IID_ID3DXFont;
// The interface id of ID3DXSprite, for QueryInterface.
extern "C" const IID IID_ID3DXSprite;
#pragma GCC visibility pop

// Draws text through GDI into a memory bitmap and from there, in tiles, into the frame.
// Methods are in the order of the public interface table.
struct ID3DXFont : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
  virtual HRESULT GetLogFont(LOGFONTA* pLogFont) = 0;
  // Begin and End bracket many DrawText calls so the device state is set up once.
  virtual HRESULT Begin() = 0;
  // Returns the height of the text as GDI lays it out, or 0 when nothing could be drawn.
  // With DT_CALCRECT nothing is drawn and pRect receives the placed block.
  virtual INT DrawTextA(LPCSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) = 0;
  virtual INT DrawTextW(LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format, D3DCOLOR Color) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

 protected:
  ~ID3DXFont() = default;
};

// Draws textured screen-aligned quads in pixel coordinates.
struct ID3DXSprite : IUnknown {
  virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
  virtual HRESULT Begin() = 0;
  // Every pointer but the texture may be null: whole texture, no scaling, no rotation
  // centre, no translation.
  virtual HRESULT Draw(IDirect3DTexture8* pSrcTexture, const RECT* pSrcRect,
                       const D3DXVECTOR2* pScaling, const D3DXVECTOR2* pRotationCenter,
                       FLOAT Rotation, const D3DXVECTOR2* pTranslation, D3DCOLOR Color) = 0;
  virtual HRESULT DrawTransform(IDirect3DTexture8* pSrcTexture, const RECT* pSrcRect,
                                const D3DXMATRIX* pTransform, D3DCOLOR Color) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

 protected:
  ~ID3DXSprite() = default;
};

#pragma GCC visibility push(default)
extern "C" {

// Makes a font object from a GDI font; fails with D3DERR_INVALIDCALL when the handle is
// not a font.
HRESULT D3DXCreateFont(IDirect3DDevice8* pDevice, HFONT hFont, ID3DXFont** ppFont);

// A font object from a LOGFONTA description.
HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* pDevice, const LOGFONTA* pLogFont,
                               ID3DXFont** ppFont);

// A sprite object that draws textured screen-aligned quads.
HRESULT D3DXCreateSprite(IDirect3DDevice8* pDevice, ID3DXSprite** ppSprite);

// TRUE when the caller was built against this library's headers: D3D_SDK_VERSION of
// d3d8.h and D3DX_SDK_VERSION below.
BOOL D3DXCheckVersion(UINT D3DSdkVersion, UINT D3DXSdkVersion);

}  // extern "C"
#pragma GCC visibility pop
