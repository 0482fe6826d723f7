// The font object: a GDI font, its LOGFONTA, the device, and a counted reference to the
// device's shared TextRenderer, which does all the drawing.
#include <cstring>
#include <new>

#include "platform/win32/com_object.h"
#include "text/d3dx8core.h"
#include "text/text_internal.h"

extern "C" const IID IID_ID3DXFont = {
    0x89fad6a5, 0x024d, 0x49af, {0x8f, 0xe7, 0xf5, 0x11, 0x23, 0xb8, 0x5e, 0x25}};

namespace ztext {
namespace {

struct Font final : zplatform::ComObject<ID3DXFont, IID_ID3DXFont> {
  HFONT font = nullptr;
  LOGFONTA logFont{};
  TextRenderer* renderer = nullptr;
  IDirect3DDevice8* device = nullptr;

  HRESULT GetDevice(IDirect3DDevice8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return S_OK;
  }
  HRESULT GetLogFont(LOGFONTA* out) override {
    if (!out) return D3DERR_INVALIDCALL;
    std::memcpy(out, &logFont, sizeof(LOGFONTA));
    return S_OK;
  }
  HRESULT Begin() override { return RendererBegin(renderer); }
  INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
    return RendererDrawText(renderer, font, text, false, count, rect, format, color);
  }
  INT DrawTextW(LPCWSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
    return RendererDrawText(renderer, font, text, true, count, rect, format, color);
  }
  HRESULT End() override { return RendererEnd(renderer); }
  HRESULT OnLostDevice() override { return RendererOnLostDevice(renderer); }
  HRESULT OnResetDevice() override { return RendererOnResetDevice(renderer); }

  HRESULT Init(IDirect3DDevice8* dev, const LOGFONTA& lf) {
    if (HRESULT hr = AcquireRenderer(dev, &renderer); FAILED(hr)) return hr;
    font = CreateFontIndirectA(&lf);
    if (!font) return E_OUTOFMEMORY;
    device = dev;
    device->AddRef();
    std::memcpy(&logFont, &lf, sizeof(LOGFONTA));
    return S_OK;
  }

  ~Font() {
    if (renderer) {
      // No font object's HFONT may stay selected into the shared DC once it is deleted.
      if (renderer->savedFont) {
        SelectObject(renderer->dc, renderer->savedFont);
        renderer->savedFont = nullptr;
      }
      ReleaseRenderer(renderer);
    }
    if (font) DeleteObject(font);
    if (device) device->Release();
  }
};

}  // namespace
}  // namespace ztext

extern "C" {

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT hfont, ID3DXFont** out) {
  LOGFONTA lf;
  // Anything but the whole description means the handle is not a font.
  if (GetObjectA(hfont, sizeof(lf), &lf) != static_cast<int>(sizeof(lf))) return D3DERR_INVALIDCALL;
  return D3DXCreateFontIndirect(device, &lf, out);
}

HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* device, const LOGFONTA* lf, ID3DXFont** out) {
  if (!device || !lf || !out) return D3DERR_INVALIDCALL;
  auto* font = new (std::nothrow) ztext::Font;
  if (!font) return E_OUTOFMEMORY;
  if (HRESULT hr = font->Init(device, *lf); FAILED(hr)) {
    font->Release();
    return hr;
  }
  *out = font;
  return S_OK;
}

}  // extern "C"
