// The sprite: draws a texture rectangle as one screen-aligned quad in pixel coordinates.
// Its device state (vertex format, transforms, render and texture-stage states) is
// recorded once in two state blocks: one captures the application's values at Begin and
// puts them back at End, the other sets up sprite drawing with one call.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "mathlib/d3dx8math.h"
#include "platform/win32/com_object.h"
#include "text/d3dx8core.h"

extern "C" const IID IID_ID3DXSprite = {
    0x13d69d15, 0xf9b0, 0x4e0f, {0xb3, 0x9e, 0xc9, 0x1e, 0xb3, 0x3f, 0x6c, 0xe7}};

namespace ztext {
namespace {

// Pretransformed vertices are already in screen pixels. Untransformed ones go through the world,
// view and projection matrices that Record and Begin set.
constexpr DWORD kFvfPretransformed = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
constexpr DWORD kFvfUntransformed = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;      // 0x142

struct PretransformedVertex {
  FLOAT x, y, z, rhw;
  D3DCOLOR color;
  FLOAT u, v;
};
struct UntransformedVertex {
  FLOAT x, y, z;
  D3DCOLOR color;
  FLOAT u, v;
};
// These sizes are the strides passed to DrawPrimitiveUP, so the fields must stay in the order the
// FVF codes give: position, diffuse colour, one 2-D texture coordinate.
static_assert(sizeof(PretransformedVertex) == 28 && sizeof(UntransformedVertex) == 24);

// Sixteen floats in D3DMATRIX's row-major order, used with row vectors, so the translation lives
// in m[3][0] and m[3][1]. Record passes one to the device by reinterpreting it.
struct Matrix {
  float m[4][4];
};

Matrix Identity() {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

// With row vectors, a·b applies a first, then b.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

Matrix Translation(float x, float y) {
  Matrix r = Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  return r;
}

// Scaling, then rotation about the centre, then translation; the quaternion
// (0, 0, sin(-angle/2), cos(-angle/2)) is a turn of -angle about z.
Matrix Transformation(const D3DXVECTOR2* scaling, const D3DXVECTOR2* centre, float angle,
                      const D3DXVECTOR2* translation) {
  // Scaling fills only the diagonal. The centre is read only when the angle is nonzero, and a null
  // centre means the origin. With no scaling, no angle and a translation of (10, 20), the result
  // is the identity with (10, 20) in row 3.
  Matrix r = Identity();
  if (scaling) {
    r.m[0][0] = scaling->x;
    r.m[1][1] = scaling->y;
  }
  if (angle != 0.0f) {
    const float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f;
    Matrix turn = Identity();
    const float c = std::cos(-angle), s = std::sin(-angle);
    turn.m[0][0] = c;
    turn.m[0][1] = s;
    turn.m[1][0] = -s;
    turn.m[1][1] = c;
    r = Multiply(Multiply(Multiply(r, Translation(-cx, -cy)), turn), Translation(cx, cy));
  }
  if (translation) r = Multiply(r, Translation(translation->x, translation->y));
  return r;
}

// (x, y, z, 1)·M, divided by w unless w is 1 to within single precision.
void TransformCoord(const Matrix& m, float& x, float& y, float& z) {
  const float in[4] = {x, y, z, 1.0f};
  float out[4] = {};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) out[j] += in[k] * m.m[k][j];
  // 1/8388608 is 2⁻²³. Affine matrices give w = 1 exactly, so the division is skipped for them,
  // and a w of 0 is never divided by.
  if (std::fabs(out[3] - 1.0f) >= 1.0f / 8388608.0f && out[3] != 0.0f) {
    out[0] /= out[3];
    out[1] /= out[3];
    out[2] /= out[3];
  }
  x = out[0];
  y = out[1];
  z = out[2];
}

// Formats whose texels can carry alpha. Quad uses this to decide whether alpha blending or alpha
// testing is turned on.
bool FormatHasAlpha(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

struct StageState {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};
// Stage 0 multiplies texture by diffuse colour, in both colour and alpha. Stage 1 is off.
// Filtering is linear without mipmaps, and clamped addressing keeps a tile's edge from picking up
// texels from its opposite side.
constexpr StageState kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
};

struct RenderState {
  D3DRENDERSTATETYPE state;
  DWORD value;
};
constexpr RenderState kCommonStates[] = {
    {D3DRS_ZENABLE, 0},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_WRAP0, 0},
    {D3DRS_CLIPPING, 1},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_PATCHSEGMENTS, 1},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
};
// Used only for untransformed vertices. Lighting is off, so the vertex diffuse colour reaches the
// stage as it is.
constexpr RenderState kUntransformedStates[] = {
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_LIGHTING, 0},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
};
// Used when the device can blend with source alpha and inverse source alpha.
constexpr RenderState kBlendStates[] = {
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
};
// Used otherwise: texels with alpha of at least 127 are drawn and the rest are discarded.
constexpr RenderState kAlphaTestStates[] = {
    {D3DRS_ALPHATESTENABLE, 1},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_ALPHAREF, 127},
};

struct Sprite final : zplatform::ComObject<ID3DXSprite, IID_ID3DXSprite> {
  IDirect3DDevice8* device = nullptr;
  BOOL insideBegin = FALSE;
  DWORD savedState = 0;
  DWORD spriteState = 0;
  BOOL blending = FALSE;
  BOOL pretransformed = FALSE;

  HRESULT GetDevice(IDirect3DDevice8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return S_OK;
  }

  // Runs while a state block is being recorded. With saved true, it also touches the world
  // transform, texture 0 and stream 0, so that Begin's capture and End's apply restore them for
  // the application. The sprite block leaves the world transform alone, because Begin sets it from
  // the viewport at each call.
  void Record(bool saved) {
    const Matrix identity = Identity();
    const auto* id = reinterpret_cast<const D3DMATRIX*>(&identity);
    device->SetVertexShader(pretransformed ? kFvfPretransformed : kFvfUntransformed);
    if (!pretransformed) {
      device->SetTransform(D3DTS_VIEW, id);
      device->SetTransform(D3DTS_PROJECTION, id);
      if (saved) device->SetTransform(D3DTS_WORLD, id);
    }
    for (const RenderState& s : kCommonStates) device->SetRenderState(s.state, s.value);
    if (!pretransformed)
      for (const RenderState& s : kUntransformedStates) device->SetRenderState(s.state, s.value);
    for (const StageState& s : kStageStates) device->SetTextureStageState(s.stage, s.type, s.value);
    if (blending)
      for (const RenderState& s : kBlendStates) device->SetRenderState(s.state, s.value);
    else
      for (const RenderState& s : kAlphaTestStates) device->SetRenderState(s.state, s.value);
    if (saved) {
      device->SetTexture(0, nullptr);
      device->SetStreamSource(0, nullptr, 0);
    }
  }

  HRESULT Begin() override {
    if (insideBegin) return E_FAIL;
    // A zero savedState, at first use or after OnLostDevice, means both blocks are recorded again,
    // the saved one first.
    if (!savedState) {
      if (spriteState) device->DeleteStateBlock(spriteState);
      spriteState = 0;
      for (bool saved : {true, false}) {
        device->BeginStateBlock();
        Record(saved);
        if (HRESULT hr = device->EndStateBlock(saved ? &savedState : &spriteState); FAILED(hr))
          return hr;
      }
    }
    device->CaptureStateBlock(savedState);
    device->ApplyStateBlock(spriteState);
    // With a 640-wide viewport, x' = x·2/640 − 1/640 − 1. Pixel 0 maps half a pixel left of −1. A
    // viewport size of zero is treated as 1, so there is no division by zero.
    if (!pretransformed) {
      // Pixel coordinates to clip space, with the half-pixel offset; every sprite lies at
      // depth 0.
      D3DVIEWPORT8 viewport{};
      device->GetViewport(&viewport);
      const float width = viewport.Width ? static_cast<float>(viewport.Width) : 1.0f;
      const float height = viewport.Height ? static_cast<float>(viewport.Height) : 1.0f;
      D3DMATRIX world{};
      world.m[0][0] = 2.0f / width;
      world.m[1][1] = -2.0f / height;
      world.m[3][0] = -1.0f / width - 1.0f;
      world.m[3][1] = 1.0f / height + 1.0f;
      world.m[3][3] = 1.0f;
      device->SetTransform(D3DTS_WORLD, &world);
    }
    insideBegin = TRUE;
    return S_OK;
  }

  HRESULT End() override {
    if (!insideBegin) return E_FAIL;
    device->ApplyStateBlock(savedState);
    insideBegin = FALSE;
    return S_OK;
  }

  HRESULT Draw(IDirect3DTexture8* texture, const RECT* source, const D3DXVECTOR2* scaling,
               const D3DXVECTOR2* centre, FLOAT rotation, const D3DXVECTOR2* translation,
               D3DCOLOR color) override {
    const Matrix m = Transformation(scaling, centre, rotation, translation);
    return Quad(texture, source, &m, color);
  }

  HRESULT DrawTransform(IDirect3DTexture8* texture, const RECT* source, const D3DXMATRIX* transform,
                        D3DCOLOR color) override {
    // A null transform leaves the quad at its corners in pixels, starting at the origin.
    Matrix m;
    if (transform) std::memcpy(m.m, transform->m, sizeof(m.m));
    return Quad(texture, source, transform ? &m : nullptr, color);
  }

  HRESULT Quad(IDirect3DTexture8* texture, const RECT* source, const Matrix* m, D3DCOLOR color) {
    // The source rectangle must lie inside level 0. An empty source, with left equal to right, is
    // allowed.
    if (!texture) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    if (HRESULT hr = texture->GetLevelDesc(0, &desc); FAILED(hr)) return hr;
    const LONG tw = static_cast<LONG>(desc.Width), th = static_cast<LONG>(desc.Height);
    RECT r{0, 0, tw, th};
    if (source) {
      if (source->left < 0 || source->left > source->right || source->right > tw ||
          source->top < 0 || source->top > source->bottom || source->bottom > th)
        return D3DERR_INVALIDCALL;
      r = *source;
    }
    // Blending or testing is turned on when the colour is not opaque or the texture can carry
    // alpha. Opaque 0xFFFFFFFF on X8R8G8B8 turns it off. The savedState block includes the same
    // state, so End restores it.
    const bool alpha = (color >> 24) != 0xFF || FormatHasAlpha(desc.Format);
    // Without a caller's Begin, this call brackets itself, and End's failure is reported ahead of
    // the draw's result.
    const bool ranBegin = !insideBegin;
    if (ranBegin)
      if (HRESULT hr = Begin(); FAILED(hr)) return hr;
    device->SetTexture(0, texture);
    device->SetRenderState(blending ? D3DRS_ALPHABLENDENABLE : D3DRS_ALPHATESTENABLE, alpha);

    const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
    // Texture coordinates are normalised by the texture size: source {0, 0, 22, 4} on 64×16 gives
    // u up to 0.34375 and v up to 0.25, on a 22×4 quad.
    const float uL = static_cast<float>(r.left) / tw, uR = static_cast<float>(r.right) / tw;
    const float vT = static_cast<float>(r.top) / th, vB = static_cast<float>(r.bottom) / th;
    struct Corner {
      float x, y, u, v;
    };
    // The corners run top-left, bottom-left, bottom-right, top-right, the order the triangle fan
    // needs.
    const Corner corners[4] = {{0, 0, uL, vT}, {0, h, uL, vB}, {w, h, uR, vB}, {w, 0, uR, vT}};
    HRESULT hr;
    if (pretransformed) {
      PretransformedVertex v[4];
      for (int i = 0; i < 4; ++i) {
        float x = corners[i].x, y = corners[i].y, z = 0.0f;
        if (m) {
          TransformCoord(*m, x, y, z);
          // The half-pixel shift lines texels up with pixels. It is applied only when there is a
          // matrix, and the transformed z is dropped in favour of 0.
          x -= 0.5f;
          y -= 0.5f;
        }
        v[i] = {x, y, 0.0f, 1.0f, color, corners[i].u, corners[i].v};
      }
      hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(PretransformedVertex));
    } else {
      UntransformedVertex v[4];
      for (int i = 0; i < 4; ++i) {
        float x = corners[i].x, y = corners[i].y, z = 0.0f;
        if (m) TransformCoord(*m, x, y, z);
        v[i] = {x, y, z, color, corners[i].u, corners[i].v};
      }
      hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(UntransformedVertex));
    }
    if (ranBegin) {
      if (HRESULT end = End(); FAILED(end)) return end;
    }
    return FAILED(hr) ? hr : S_OK;
  }

  // Begin records the blocks again, which is why OnResetDevice has nothing to do.
  HRESULT OnLostDevice() override {
    if (savedState) device->DeleteStateBlock(savedState);
    if (spriteState) device->DeleteStateBlock(spriteState);
    savedState = spriteState = 0;
    return S_OK;
  }
  HRESULT OnResetDevice() override { return S_OK; }

  ~Sprite() {
    if (device) {
      OnLostDevice();
      // The state blocks belong to the device, so they are deleted before the device reference is
      // released.
      device->Release();
    }
  }
};

}  // namespace
}  // namespace ztext

extern "C" HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** out) {
  if (!device || !out) return D3DERR_INVALIDCALL;
  D3DCAPS8 caps{};
  if (HRESULT hr = device->GetDeviceCaps(&caps); FAILED(hr)) return hr;
  D3DDEVICE_CREATION_PARAMETERS creation{};
  // creation starts zeroed, so if this call fails, the pure-device flag reads as clear.
  device->GetCreationParameters(&creation);
  auto* sprite = new (std::nothrow) ztext::Sprite;
  if (!sprite) return E_OUTOFMEMORY;
  sprite->device = device;
  device->AddRef();
  // Both flags are fixed here for the sprite's lifetime and decide which state groups Record
  // writes.
  sprite->blending = (caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) &&
                     (caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
  sprite->pretransformed = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS) ||
                           (creation.BehaviorFlags & D3DCREATE_PUREDEVICE);
  *out = sprite;
  return S_OK;
}
