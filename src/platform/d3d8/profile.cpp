// Device profiles: the capabilities and formats the stand-in reports, the program's default
// profile, and the switches for present pacing and render threads.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/d3d8/device.h"
#include "platform/d3d8/formats.h"

namespace zd3d8 {
namespace {

// Guards gProfile; SetProfile, ResetProfile and CurrentProfile take it before reading or replacing
// the pointer.
std::mutex gMutex;
// Heap copy owned here and made by SetProfile. Null means CurrentProfile hands out the built-in
// default.
DeviceProfile* gProfile = nullptr;
int gPacing = -1;  // -1: follow the environment
// Zero means no explicit count, so RenderThreadCount derives one from the hardware.
int gThreads = 0;

// The texture formats the default profile reports. TextureFormatAllowed accepts a format only if
// it appears in a profile's list like this one.
constexpr D3DFORMAT kDefaultTextureFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                                D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                                D3DFMT_X4R4G4B4, D3DFMT_A8,       D3DFMT_L8,
                                                D3DFMT_A8L8,     D3DFMT_A4L4};

// The memset leaves every field not assigned below at zero, so any capability not listed here
// reads as absent.
D3DCAPS8 DefaultCaps() {
  D3DCAPS8 c;
  std::memset(&c, 0, sizeof c);
  c.DeviceType = D3DDEVTYPE_HAL;
  c.AdapterOrdinal = 0;
  c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANMANAGERESOURCE;
  c.PresentationIntervals = 0x80000001u;  // D3DPRESENT_INTERVAL_ONE | IMMEDIATE
  c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
              D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
              D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
              D3DDEVCAPS_DRAWPRIMITIVES2EX;
  c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                        D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                        D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_BLENDOP;
  c.RasterCaps = D3DPRASTERCAPS_ZTEST;
  c.ZCmpCaps = c.AlphaCmpCaps = 0xff;  // every comparison
  c.SrcBlendCaps = c.DestBlendCaps =
      D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
      D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
      D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
      D3DPBLENDCAPS_SRCALPHASAT;
  c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                        D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                        D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                         D3DPTADDRESSCAPS_INDEPENDENTUV;
  c.MaxTextureWidth = c.MaxTextureHeight = 4096;
  c.MaxTextureRepeat = 0;
  c.MaxTextureAspectRatio = 0;  // no limit
  c.MaxAnisotropy = 1;
  c.MaxVertexW = 1e10f;
  c.GuardBandLeft = c.GuardBandTop = -8192.0f;
  c.GuardBandRight = c.GuardBandBottom = 8192.0f;
  c.FVFCaps = 2;  // texture coordinate sets
  c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                    D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                    D3DTEXOPCAPS_ADD;
  c.MaxTextureBlendStages = 2;
  c.MaxSimultaneousTextures = 2;
  c.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS;
  c.MaxActiveLights = 8;
  c.MaxPointSize = 1.0f;
  c.MaxPrimitiveCount = 0xfffff;
  c.MaxVertexIndex = 0xfffff;
  c.MaxStreams = 1;
  c.MaxStreamStride = 256;
  return c;
}

}  // namespace

DeviceProfile DefaultProfile() {
  DeviceProfile p;
  p.caps = DefaultCaps();
  p.textureFormats.assign(std::begin(kDefaultTextureFormats), std::end(kDefaultTextureFormats));
  p.depthFormats = {D3DFMT_D16, D3DFMT_D32};
  return p;
}

// Stores a copy of the argument, so the caller's object may go away afterwards. Any earlier copy
// is deleted.
void SetProfile(const DeviceProfile& profile) {
  std::lock_guard<std::mutex> lock(gMutex);
  delete gProfile;
  gProfile = new DeviceProfile(profile);
}

// After this call, CurrentProfile returns the built-in default again.
void ResetProfile() {
  std::lock_guard<std::mutex> lock(gMutex);
  delete gProfile;
  gProfile = nullptr;
}

// The default is built once, on the first call. The returned reference points either at that
// static or at gProfile's object. The next SetProfile or ResetProfile deletes gProfile's object,
// so the reference must not be kept past such a call.
const DeviceProfile& CurrentProfile() {
  static const DeviceProfile kDefault = DefaultProfile();
  std::lock_guard<std::mutex> lock(gMutex);
  return gProfile ? *gProfile : kDefault;
}

void SetPresentPacing(bool on) { gPacing = on ? 1 : 0; }

// A negative count is stored as zero, which means automatic.
void SetRenderThreads(int count) { gThreads = count < 0 ? 0 : count; }

// An explicit count wins. Otherwise the hardware thread count is used, capped at 16, and 1 when
// the library reports 0 for unknown. For example, 24 hardware threads give 16.
int RenderThreadCount() {
  if (gThreads > 0) return gThreads;
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n > 16 ? 16 : n);
}

// An explicit SetPresentPacing wins. Otherwise pacing stays on unless the environment variable is
// exactly "1", so values like "true" or "0" leave it on.
bool PresentPacingOn() {
  if (gPacing >= 0) return gPacing == 1;
  const char* env = std::getenv("ZARVEK_NO_VSYNC");
  return !(env && std::strcmp(env, "1") == 0);
}

// Being listed is required first. Render-target use is then limited to the two 32-bit RGB formats,
// and depth-stencil use is refused for every texture format.
bool TextureFormatAllowed(const DeviceProfile& profile, D3DFORMAT format, DWORD usage) {
  bool listed = false;
  for (D3DFORMAT f : profile.textureFormats) listed |= f == format;
  if (!listed) return false;
  if (usage & D3DUSAGE_RENDERTARGET) return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return false;
  return true;
}

}  // namespace zd3d8
