// Default device state (the documented Direct3D 8 defaults) and the masked copies behind
// state blocks.
#include "platform/d3d8/state.h"

#include <bit>
#include <cstring>

namespace zd3d8 {
namespace {

// Float render states such as fog end or point size keep their bit pattern in the DWORD slot, so
// 1.0f is stored as its float bits, not as the integer 1.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// One render state with its default; SetDefaultState zeroes every render state first and then
// writes each entry over it, so only non-zero defaults need listing.
struct RenderStateDefault {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// Render states whose Direct3D 8 default is not zero (D3DRS_ZENABLE is set separately).
const RenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_STENCILFAIL, 1},  // D3DSTENCILOP_KEEP
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xffffffffu},
    {D3DRS_STENCILWRITEMASK, 0xffffffffu},
    {D3DRS_TEXTUREFACTOR, 0xffffffffu},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xffffffffu},
    {D3DRS_PATCHSEGMENTS, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_COLORWRITEENABLE, 0xf},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONORDER, 3},  // D3DORDER_CUBIC
    {D3DRS_NORMALORDER, 1},    // D3DORDER_LINEAR
};

// Render states that belong to the pixel part of a D3DSBT_PIXELSTATE block.
const D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE,
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_LINEPATTERN,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_ZFUNC,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_EDGEANTIALIAS,
    D3DRS_ZBIAS,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,
    D3DRS_WRAP0,
    D3DRS_WRAP1,
    D3DRS_WRAP2,
    D3DRS_WRAP3,
    D3DRS_WRAP4,
    D3DRS_WRAP5,
    D3DRS_WRAP6,
    D3DRS_WRAP7,
    D3DRS_COLORWRITEENABLE,
    D3DRS_BLENDOP,
};

// Render states that belong to the vertex part of a D3DSBT_VERTEXSTATE block; shade mode and the
// fog start, end and density states are in both lists, so both masks copy them.
const D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_SHADEMODE,
    D3DRS_SPECULARENABLE,
    D3DRS_CULLMODE,
    D3DRS_FOGENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_RANGEFOGENABLE,
    D3DRS_AMBIENT,
    D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_NORMALIZENORMALS,
    D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_PATCHSEGMENTS,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_POSITIONORDER,
    D3DRS_NORMALORDER,
};

// The only two stage states counted as vertex state; every other stage state index from 1 up goes
// to the pixel mask, so each lands in exactly one of PixelMask and VertexMask.
bool IsVertexStageState(int type) {
  return type == D3DTSS_TEXCOORDINDEX || type == D3DTSS_TEXTURETRANSFORMFLAGS;
}

// Zeroes all sixteen elements, then sets the diagonal to one.
void Identity(D3DMATRIX& m) {
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
}

}  // namespace

// Maps a transform type to its index in DeviceState::transforms, for example D3DTS_TEXTURE3 to
// kTexture0 + 3; any other type gives -1, which a caller must check before indexing.
int TransformSlotOf(D3DTRANSFORMSTATETYPE type) {
  if (type == D3DTS_WORLD) return kWorld;
  if (type == D3DTS_VIEW) return kView;
  if (type == D3DTS_PROJECTION) return kProjection;
  if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) return kTexture0 + (type - D3DTS_TEXTURE0);
  return -1;
}

// The order matters: zero everything, apply the table, then set ZENABLE from whether a depth
// buffer exists. Textures and stream are set to null without Release, so references still held
// must be dropped first with ReleaseReferences.
void SetDefaultState(DeviceState& s, bool depthBuffer, UINT width, UINT height) {
  std::memset(s.renderStates, 0, sizeof s.renderStates);
  for (const auto& d : kRenderStateDefaults) s.renderStates[d.state] = d.value;
  s.renderStates[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;

  std::memset(s.stageStates, 0, sizeof s.stageStates);
  for (int i = 0; i < kStages; ++i) {
    DWORD* t = s.stageStates[i];
    // Stage 0 modulates the texture by the current colour and takes alpha from the texture alone;
    // every later stage starts disabled, which ends the stage cascade after stage 0.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture-coordinate set of its own number by default.
    t[D3DTSS_TEXCOORDINDEX] = DWORD(i);
    t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  for (auto& m : s.transforms) Identity(m);
  std::memset(&s.material, 0, sizeof s.material);
  s.lights.clear();
  // The viewport covers the whole target with the depth range 0 to 1.
  s.viewport = {0, 0, width, height, 0.0f, 1.0f};
  s.vertexShader = 0;
  for (auto& t : s.textures) t = nullptr;
  s.stream = nullptr;
  s.streamStride = 0;
}

// Every bit set; the light mask is sized to the lights present now, so lights added after this
// call are outside it.
StateMask FullMask(const DeviceState& state) {
  StateMask m;
  m.renderStates.set();
  m.stageStates.set();
  m.transforms.set();
  m.textures.set();
  m.lights.assign(state.lights.size(), true);
  m.material = m.viewport = m.vertexShader = m.stream = true;
  return m;
}

// Stage state type 0 of each stage is never set. The flat index is stage *
// kD3DTextureStageStateCount + type; for example stage 2, type 5 gives 2 *
// kD3DTextureStageStateCount + 5.
StateMask PixelMask() {
  StateMask m;
  for (auto rs : kPixelRenderStates) m.renderStates.set(rs);
  for (int i = 0; i < kStages; ++i)
    for (int t = 1; t < kD3DTextureStageStateCount; ++t)
      if (!IsVertexStageState(t)) m.stageStates.set(i * kD3DTextureStageStateCount + t);
  return m;
}

// Besides the vertex render and stage states, every current light and the vertex shader are
// included; transforms, textures, material, viewport and stream are not.
StateMask VertexMask(const DeviceState& state) {
  StateMask m;
  for (auto rs : kVertexRenderStates) m.renderStates.set(rs);
  for (int i = 0; i < kStages; ++i)
    for (int t = 1; t < kD3DTextureStageStateCount; ++t)
      if (IsVertexStageState(t)) m.stageStates.set(i * kD3DTextureStageStateCount + t);
  m.lights.assign(state.lights.size(), true);
  m.vertexShader = true;
  return m;
}

// Turns the set bits into index lists once, so CopyMasked walks only them. CopyMasked trusts the
// lists while indexed is true, so this must run again after either bitset changes.
void IndexMask(StateMask& mask) {
  mask.renderList.clear();
  mask.stageList.clear();
  for (int i = 0; i < kD3DRenderStateCount; ++i)
    if (mask.renderStates.test(i)) mask.renderList.push_back(uint16_t(i));
  for (int i = 0; i < kStages * kD3DTextureStageStateCount; ++i)
    if (mask.stageStates.test(i)) mask.stageList.push_back(uint16_t(i));
  mask.indexed = true;
}

// Copies into `to` each piece of `from` that the mask selects; render and stage states come from
// the index lists when the mask is indexed, otherwise every bit is tested.
void CopyMasked(const DeviceState& from, DeviceState& to, const StateMask& mask) {
  if (mask.indexed) {
    for (uint16_t i : mask.renderList) to.renderStates[i] = from.renderStates[i];
    for (uint16_t i : mask.stageList) {
      const int stage = i / kD3DTextureStageStateCount, t = i % kD3DTextureStageStateCount;
      to.stageStates[stage][t] = from.stageStates[stage][t];
    }
  } else {
    for (int i = 0; i < kD3DRenderStateCount; ++i)
      if (mask.renderStates.test(i)) to.renderStates[i] = from.renderStates[i];
    for (int i = 0; i < kStages; ++i)
      for (int t = 0; t < kD3DTextureStageStateCount; ++t)
        if (mask.stageStates.test(i * kD3DTextureStageStateCount + t))
          to.stageStates[i][t] = from.stageStates[i][t];
  }
  for (int i = 0; i < kTransformSlots; ++i)
    if (mask.transforms.test(i)) to.transforms[i] = from.transforms[i];
  // A selected light past the end of from's lights becomes a default LightSlot; `to` grows to fit,
  // and no light is ever removed from it.
  for (size_t i = 0; i < mask.lights.size(); ++i) {
    if (!mask.lights[i]) continue;
    if (to.lights.size() <= i) to.lights.resize(i + 1);
    to.lights[i] = i < from.lights.size() ? from.lights[i] : LightSlot{};
  }
  if (mask.material) to.material = from.material;
  if (mask.viewport) to.viewport = from.viewport;
  if (mask.vertexShader) to.vertexShader = from.vertexShader;
  // The new texture is AddRef'd before the old one is released, so the count never drops to zero
  // when both are the same object; identical pointers are skipped entirely.
  for (int i = 0; i < kStages; ++i) {
    if (!mask.textures.test(i) || to.textures[i] == from.textures[i]) continue;
    if (from.textures[i]) from.textures[i]->AddRef();
    if (to.textures[i]) to.textures[i]->Release();
    to.textures[i] = from.textures[i];
  }
  // The stride is copied even when the stream pointer is unchanged.
  if (mask.stream) {
    if (to.stream != from.stream) {
      if (from.stream) from.stream->AddRef();
      if (to.stream) to.stream->Release();
      to.stream = from.stream;
    }
    to.streamStride = from.streamStride;
  }
}

// Releases each texture and the stream the state holds and nulls the pointers, so a second call
// releases nothing.
void ReleaseReferences(DeviceState& state) {
  for (auto& t : state.textures) {
    if (t) t->Release();
    t = nullptr;
  }
  if (state.stream) state.stream->Release();
  state.stream = nullptr;
}

}  // namespace zd3d8
