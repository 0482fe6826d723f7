// A recording Direct3D 8 device for the text tests: textures in plain memory, state-block
// recording with a log of the calls inside each block, and every DrawPrimitiveUP kept
// with its vertices and the texture and alpha states it was drawn with.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "support/stub_device.h"

namespace texttest {

// Declared ahead because FakeSurface keeps a pointer back to the texture that holds it.
struct FakeTexture;

// The single level-0 surface of a FakeTexture. It has no count of its own: AddRef and Release pass
// to the owner, so a surface handed out by GetSurfaceLevel keeps its texture alive until that
// surface is released.
struct FakeSurface final : IDirect3DSurface8 {
  FakeTexture* owner;
  explicit FakeSurface(FakeTexture* t) : owner(t) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetContainer(REFIID, void**) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
};

// One LockRect call as logged; for a null rect, wholeSurface is true and rect is left zeroed.
struct Lock {
  bool wholeSurface;
  RECT rect;
  DWORD flags;
};

// One mip level of width * height 32-bit texels in plain memory. It starts with one reference and
// deletes itself when Release brings the count to zero. liveCount is raised in the constructor and
// lowered in the destructor, so the counter it points to must outlive the texture.
struct FakeTexture final : IDirect3DTexture8 {
  LONG refs = 1;
  UINT width, height;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  std::vector<uint32_t> texels;
  std::vector<Lock> locks;
  FakeSurface surface{this};
  // When set, every lock through the texture or its surface fails with D3DERR_INVALIDCALL and
  // nothing is added to locks.
  bool failLocks = false;
  int* liveCount;

  FakeTexture(UINT w, UINT h, DWORD u, D3DFORMAT f, D3DPOOL p, int* live)
      : width(w), height(h), usage(u), format(f), pool(p), texels(w * h), liveCount(live) {
    ++*liveCount;
  }
  ~FakeTexture() { --*liveCount; }

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const LONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return 1; }
  // Only level 0 exists. The size is four bytes per texel: a 64 x 16 texture reports 4096.
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level != 0 || !desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{
        format, D3DRTYPE_SURFACE, usage, pool, width * height * 4, D3DMULTISAMPLE_NONE, width,
        height};
    return S_OK;
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** out) override {
    if (level != 0 || !out) return D3DERR_INVALIDCALL;
    // The surface's Release goes to this texture, so the reference taken here is the one the
    // caller gives back.
    AddRef();
    *out = &surface;
    return S_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (level != 0) return D3DERR_INVALIDCALL;
    // Locks by either path go through the surface, so all of them land in the same locks log.
    return surface.LockRect(locked, rect, flags);
  }
  HRESULT UnlockRect(UINT) override { return S_OK; }
  HRESULT AddDirtyRect(const RECT*) override { return S_OK; }
};

inline ULONG FakeSurface::AddRef() { return owner->AddRef(); }
inline ULONG FakeSurface::Release() { return owner->Release(); }
inline HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* desc) { return owner->GetLevelDesc(0, desc); }
// The lock is logged first. The caller then gets a pitch of width * 4 bytes and a pointer to the
// rect's top-left texel. For example, width 64 with left 16 and top 4 gives element 4 * 64 + 16 =
// 272, which is byte 1088.
inline HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (owner->failLocks) return D3DERR_INVALIDCALL;
  owner->locks.push_back({rect == nullptr, rect ? *rect : RECT{}, flags});
  const LONG x = rect ? rect->left : 0, y = rect ? rect->top : 0;
  locked->Pitch = static_cast<INT>(owner->width * 4);
  locked->pBits = owner->texels.data() + y * owner->width + x;
  return S_OK;
}
inline HRESULT FakeSurface::UnlockRect() { return S_OK; }

// Lives inside FakeDevice: AddRef and Release return fixed numbers and never free it. It reports
// one adapter with a 640 x 480 X8R8G8B8 mode and accepts any format; device caps and device
// creation fail.
struct FakeDirect3D final : IDirect3D8 {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8};
    return S_OK;
  }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                            D3DFORMAT) override {
    return S_OK;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8*) override { return D3DERR_INVALIDCALL; }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                       IDirect3DDevice8**) override {
    return D3DERR_INVALIDCALL;
  }
};

// One call recorded inside a state block.
struct Recorded {
  // What the fields hold, per Log call: RenderState has a = state and b = value. StageState has a
  // = stage, b = type and c = value. Transform has a = transform type. Shader has a = handle.
  // Texture has a = stage. Stream has a = stream number and b = stride.
  enum Kind { RenderState, StageState, Transform, Shader, Texture, Stream } kind;
  DWORD a, b, c;
};

// A snapshot taken at DrawPrimitiveUP: the stage-0 texture, the three render states and the shader
// current at that moment, plus a copy of the vertices.
struct Draw {
  IDirect3DBaseTexture8* texture;
  DWORD alphaBlend, alphaTest, zEnable, shader;
  UINT stride;
  std::vector<float> vertices;  // four vertices, stride / 4 floats each
  DWORD Colour(int vertex) const {
    DWORD c;
    // The colour comes right after the position. With a 28-byte stride (x, y, z, rhw) it is float
    // 4, otherwise float 3. For example, stride 24 and vertex 2 read float 2 * 6 + 3 = 15. memcpy
    // takes the DWORD bits without reading a float as an integer.
    std::memcpy(&c, &vertices[vertex * stride / 4 + (stride == 28 ? 4 : 3)], 4);
    return c;
  }
  // X and Y are the first two floats of each vertex.
  float X(int vertex) const { return vertices[vertex * stride / 4]; }
  float Y(int vertex) const { return vertices[vertex * stride / 4 + 1]; }
};

// Viewport, material and light calls are not the text library's: they fail as on the stub.
struct FakeDevice final : testsupport::StubDevice {
  // Starts at 1 and is never freed by Release, so tests compare it with 1 to check that every
  // reference was given back.
  LONG refs = 1;
  // Filled in by the constructor; tests change fields before creating a font or sprite.
  D3DCAPS8 caps{};
  // Reported through GetCreationParameters.
  DWORD behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  FakeDirect3D d3d;
  // The number of FakeTextures not yet deleted. Each texture points here, so the device must
  // outlive every texture it made.
  int liveTextures = 0;
  // Pointers stay in this list after their texture is freed.
  std::vector<FakeTexture*> created;  // every texture, in creation order (not owned)

  // Changed by SetRenderState outside recording and by ApplyStateBlock; read by GetRenderState and
  // by each draw.
  DWORD renderStates[kD3DRenderStateCount] = {};
  // Only stage 0 is tracked, and no reference is taken on the texture.
  IDirect3DBaseTexture8* texture0 = nullptr;
  DWORD shader = 0;
  std::vector<Draw> draws;
  // Returned by DrawPrimitiveUP; the draw is recorded whatever this holds.
  HRESULT drawResult = S_OK;
  // Returned by GetViewport; tests replace it to steer the sprite's world matrix.
  D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
  D3DMATRIX world{};  // the last world matrix set outside a state block

  // State blocks: token -> calls recorded in it.
  std::map<DWORD, std::vector<Recorded>> blocks;
  // Non-null only between BeginStateBlock and EndStateBlock, and then it points at pending. While
  // it is set, the Set calls only log and leave the live state alone.
  std::vector<Recorded>* recording = nullptr;
  std::vector<Recorded> pending;
  // Tokens start at 1 and are never reused, even after a delete.
  DWORD nextToken = 1;
  // begins counts only successful BeginStateBlock calls. deletes counts every DeleteStateBlock
  // call, including those with unknown tokens.
  int begins = 0, applies = 0, captures = 0, deletes = 0;

  FakeDevice() {
    // The caps advertise dynamic textures, source-alpha / inverse-source-alpha blending,
    // 4096-texel sides and mipmaps; Z is on from the start.
    caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps.SrcBlendCaps = D3DPBLENDCAPS_SRCALPHA;
    caps.DestBlendCaps = D3DPBLENDCAPS_INVSRCALPHA;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureAspectRatio = 4096;
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    renderStates[D3DRS_ZENABLE] = 1;
  }

  void Log(Recorded::Kind k, DWORD a, DWORD b = 0, DWORD c = 0) {
    // Calls outside a recording leave no trace here.
    if (recording) recording->push_back({k, a, b, c});
  }
  // The value a block sets for a render state, or -1.
  long BlockValue(DWORD token, DWORD state) const {
    // Every matching entry overwrites v, so a block that sets the same state twice reports the
    // second value.
    long v = -1;
    auto it = blocks.find(token);
    if (it == blocks.end()) return v;
    for (const Recorded& r : it->second)
      if (r.kind == Recorded::RenderState && r.a == state) v = static_cast<long>(r.b);
    return v;
  }

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT TestCooperativeLevel() override { return S_OK; }
  HRESULT GetDirect3D(IDirect3D8** out) override {
    *out = &d3d;
    return S_OK;
  }
  HRESULT GetDeviceCaps(D3DCAPS8* out) override {
    *out = caps;
    return S_OK;
  }
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override {
    *mode = D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8};
    return S_OK;
  }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
    *p = D3DDEVICE_CREATION_PARAMETERS{0, D3DDEVTYPE_HAL, nullptr, behavior};
    return S_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return S_OK; }
  // The level count is ignored, so the texture always has one level. Its single starting reference
  // goes to the caller; created only keeps a raw pointer.
  HRESULT CreateTexture(UINT w, UINT h, UINT, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** out) override {
    auto* t = new FakeTexture(w, h, usage, format, pool, &liveTextures);
    created.push_back(t);
    *out = t;
    return S_OK;
  }
  HRESULT BeginScene() override { return S_OK; }
  HRESULT EndScene() override { return S_OK; }
  HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
    Log(Recorded::Transform, s);
    // Only the world matrix is kept, and only outside a recording.
    if (!recording && s == D3DTS_WORLD) world = *m;
    return S_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return S_OK; }
  HRESULT GetViewport(D3DVIEWPORT8* v) override {
    *v = viewport;
    return S_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    Log(Recorded::RenderState, s, v);
    // A state past the table is logged but not stored.
    if (!recording && s < kD3DRenderStateCount) renderStates[s] = v;
    return S_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
    *v = renderStates[s];
    return S_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
    Log(Recorded::Texture, stage);
    // Outside a recording, only stage 0 changes the texture that draws capture.
    if (!recording && stage == 0) texture0 = t;
    return S_OK;
  }
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    // Stage states are only logged; they do not affect any recorded draw.
    Log(Recorded::StageState, stage, t, v);
    return S_OK;
  }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetVertexShader(DWORD h) override {
    Log(Recorded::Shader, h);
    if (!recording) shader = h;
    return S_OK;
  }
  HRESULT GetVertexShader(DWORD*) override { return S_OK; }
  HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer8*, UINT stride) override {
    Log(Recorded::Stream, n, stride);
    return S_OK;
  }
  HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer8**, UINT*) override { return S_OK; }
  HRESULT BeginStateBlock() override {
    // A second BeginStateBlock while recording fails and is not counted.
    if (recording) return D3DERR_INVALIDCALL;
    ++begins;
    // Emptied here because EndStateBlock copies pending into blocks rather than moving it.
    pending.clear();
    recording = &pending;
    return S_OK;
  }
  HRESULT EndStateBlock(DWORD* token) override {
    if (!recording) return D3DERR_INVALIDCALL;
    recording = nullptr;
    *token = nextToken++;
    blocks[*token] = pending;
    return S_OK;
  }
  // Replays only render states and the shader, in recorded order; transforms, textures, stage
  // states and streams in the block change nothing here.
  HRESULT ApplyStateBlock(DWORD token) override {
    if (!blocks.count(token)) return D3DERR_INVALIDCALL;
    ++applies;
    for (const Recorded& r : blocks[token]) {
      if (r.kind == Recorded::RenderState) renderStates[r.a] = r.b;
      if (r.kind == Recorded::Shader) shader = r.a;
    }
    return S_OK;
  }
  // Overwrites the block's recorded render-state values and shader with the live ones, so a later
  // apply brings those values back.
  HRESULT CaptureStateBlock(DWORD token) override {
    if (!blocks.count(token)) return D3DERR_INVALIDCALL;
    ++captures;
    for (Recorded& r : blocks[token]) {
      if (r.kind == Recorded::RenderState) r.b = renderStates[r.a];
      if (r.kind == Recorded::Shader) r.a = shader;
    }
    return S_OK;
  }
  HRESULT DeleteStateBlock(DWORD token) override {
    ++deletes;
    return blocks.erase(token) ? S_OK : D3DERR_INVALIDCALL;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data,
                          UINT stride) override {
    // Only a fan of two triangles (four vertices) is accepted; any other shape fails and is not
    // recorded.
    if (type != D3DPT_TRIANGLEFAN || count != 2) return D3DERR_INVALIDCALL;
    Draw d{texture0,
           renderStates[D3DRS_ALPHABLENDENABLE],
           renderStates[D3DRS_ALPHATESTENABLE],
           renderStates[D3DRS_ZENABLE],
           shader,
           stride,
           {}};
    const auto* f = static_cast<const float*>(data);
    // Four vertices of stride / 4 floats each: a stride of 24 copies 24 floats and a stride of 28
    // copies 28.
    d.vertices.assign(f, f + 4 * stride / 4);
    draws.push_back(d);
    return drawResult;
  }
};

}  // namespace texttest
