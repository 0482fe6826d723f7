// Controls of the Direct3D 8 stand-in for tests and tools: the capabilities and the
// texture formats a device reports, refusals of device creation, and present pacing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace zd3d8 {

// What draws a device's pixels: the software rasteriser, or a recorder that draws nothing
// and logs each call that reaches it (for tests of what a caller asks of the device).
enum class BackendKind { Software, Recording };

struct DeviceProfile {
  D3DCAPS8 caps;                          // what GetDeviceCaps reports and creation obeys
  std::vector<D3DFORMAT> textureFormats;  // what CheckDeviceFormat accepts for textures
  std::vector<D3DFORMAT> depthFormats;    // depth formats CreateDevice accepts
  bool createDeviceFails = false;         // CreateDevice refuses every request
  bool direct3DCreateFails = false;       // Direct3DCreate8 returns null
  BackendKind backend = BackendKind::Software;
  // Where a recording back-end writes one line per call it receives.
  std::shared_ptr<std::vector<std::string>> callLog;
};

// The profile of the program's device: no size restrictions, mipmaps, dynamic textures,
// textures up to 4096 x 4096, every format the rasteriser samples, D16 and D32 depth.
DeviceProfile DefaultProfile();

// Profile used by Direct3D objects created from now on (and by their devices).
void SetProfile(const DeviceProfile& profile);
void ResetProfile();
const DeviceProfile& CurrentProfile();

// Present waits for the display's refresh when the window offers one, unless the
// environment variable ZARVEK_NO_VSYNC is set to 1 or this is switched off.
void SetPresentPacing(bool on);

// Render threads the rasteriser uses (0 = one per processor core).
void SetRenderThreads(int count);

// The rasteriser's fast spans for common states (on by default); off, every pixel goes
// through the plain span, which the fast ones must match.
void SetFastSpans(bool on);

}  // namespace zd3d8
