// A small device on the memory back-end for the Direct3D 8 stand-in's tests: created at a
// given size with a depth buffer, with helpers to draw pre-transformed triangles and read
// back pixels, and a lit, textured sheet of many triangles.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/cpu.h"
#include "platform/win32/seam.h"

struct TLVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kTLFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct TLTexVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kTLTexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1
  float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kLitFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// A wavy sheet of n x n quads as a triangle list: neighbouring triangles repeat their shared
// corners, some face away, and the sheet is wide enough to cross the near plane and the
// guard band of the clip stage.
inline std::vector<LitVertex> Sheet(int n, float size, float phase) {
  auto at = [&](int i, int j) {
    float x = (float(i) / float(n) - 0.5f) * size, z = (float(j) / float(n) - 0.5f) * size;
    float y = std::sin(x * 0.9f + phase) * std::cos(z * 0.7f) * 1.5f;
    float nx = -0.9f * std::cos(x * 0.9f + phase) * std::cos(z * 0.7f) * 1.5f;
    float nz = 0.7f * std::sin(x * 0.9f + phase) * std::sin(z * 0.7f) * 1.5f;
    return LitVertex{x, y, z, nx, 1.0f, nz, float(i) / 4.0f, float(j) / 4.0f};
  };
  std::vector<LitVertex> v;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      v.insert(v.end(), {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1),
                         at(i, j + 1)});
  return v;
}

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override { Create(16, 16); }
  void TearDown() override { Destroy(); }

  void Create(UINT width, UINT height, D3DFORMAT depth = D3DFMT_D16) {
    Destroy();
    zplatform::SelectBackend(zplatform::Backend::Memory);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depth;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK);
    w = int(width);
    h = int(height);
  }

  void Destroy() {
    if (device) device->Release();
    if (d3d) d3d->Release();
    device = nullptr;
    d3d = nullptr;
  }

  // Pixels of the back buffer, rows top to bottom (X8R8G8B8 with the alpha byte masked).
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out;
    IDirect3DSurface8* bb = nullptr;
    if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) return out;
    D3DLOCKED_RECT lr;
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          out.push_back(static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0x00ffffffu);
      bb->UnlockRect();
    }
    bb->Release();
    return out;
  }
  uint32_t Pixel(int x, int y) { return Pixels()[size_t(y) * w + x]; }

  // The material, and one directional light of colour `color` shining along `direction`.
  void MaterialAndLight(const D3DMATERIAL8& material, const D3DCOLORVALUE& color,
                        const D3DVECTOR& direction) {
    device->SetMaterial(&material);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = color;
    light.Direction = direction;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
  }

  // The pixels followed by the depth buffer's values (of `depth`, D16 or D32; none for
  // D3DFMT_UNKNOWN), rows top to bottom.
  std::vector<uint32_t> PixelsAndDepths(D3DFORMAT depth) {
    std::vector<uint32_t> out = Pixels();
    if (depth == D3DFMT_UNKNOWN) return out;
    IDirect3DSurface8* ds = nullptr;
    if (device->GetDepthStencilSurface(&ds) != D3D_OK) return out;
    D3DLOCKED_RECT lr;
    if (ds->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      const int bytes = depth == D3DFMT_D16 ? 2 : 4;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint32_t d = 0;
          std::memcpy(&d, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bytes,
                      size_t(bytes));
          out.push_back(d);
        }
      ds->UnlockRect();
    }
    ds->Release();
    return out;
  }

  // A perspective camera (near 0.1, far 100) tilted down by `tilt` radians, raised by
  // `lift` and `distance` back from the origin.
  void LookDown(float tilt, float lift, float distance) {
    D3DMATRIX proj = {}, view = {};
    proj._11 = 1.2f;
    proj._22 = 1.6f;
    proj._33 = 100.0f / 99.9f;
    proj._34 = 1.0f;
    proj._43 = -0.1f * 100.0f / 99.9f;
    view._11 = view._44 = 1;
    view._22 = std::cos(tilt);
    view._23 = std::sin(tilt);
    view._32 = -std::sin(tilt);
    view._33 = std::cos(tilt);
    view._42 = -lift;
    view._43 = distance;
    device->SetTransform(D3DTS_PROJECTION, &proj);
    device->SetTransform(D3DTS_VIEW, &view);
  }

  void ClearTo(D3DCOLOR color) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
  }

  // Untextured, unlit pre-transformed drawing: the diffuse colour goes straight through.
  void PlainStates() {
    device->SetVertexShader(kTLFormat);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  HRESULT DrawTriangles(const std::vector<TLVertex>& v) {
    return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(),
                                   sizeof(TLVertex));
  }

  // A textured, white screen rectangle as a strip of two triangles, v from 0 at the top to
  // 1 at the bottom and u from u0 at the left to u1 at the right (the vertex format must be
  // kTLTexFormat).
  HRESULT DrawScreenQuad(float x0, float y0, float x1, float y1, float z, float u0 = 0.0f,
                         float u1 = 1.0f) {
    const TLTexVertex quad[4] = {{x0, y0, z, 1, 0xffffffff, u0, 0},
                                 {x1, y0, z, 1, 0xffffffff, u1, 0},
                                 {x0, y1, z, 1, 0xffffffff, u0, 1},
                                 {x1, y1, z, 1, 0xffffffff, u1, 1}};
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  }

  // How many values of two pictures (or pictures and depths) differ.
  static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t differ = a.size() != b.size() ? std::max(a.size(), b.size()) : 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i];
    return differ;
  }

  // An axis-aligned rectangle of one colour as two triangles of a list.
  static std::vector<TLVertex> Rect(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
    return {{x0, y0, z, 1, c}, {x1, y0, z, 1, c}, {x0, y1, z, 1, c},
            {x1, y0, z, 1, c}, {x1, y1, z, 1, c}, {x0, y1, z, 1, c}};
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  int w = 0, h = 0;
};

// A device fixture whose tests switch the fast spans off and cap the instruction set: both
// are restored after each test. Tests create their device themselves.
class SpanPathFixture : public DeviceFixture {
 protected:
  void SetUp() override {}
  void TearDown() override {
    zd3d8::SetFastSpans(true);
    zplatform::CapIsa(zplatform::Isa::kAvx512);
    Destroy();
  }
};
