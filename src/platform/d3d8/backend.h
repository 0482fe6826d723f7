// The device's back-end: what turns the device's calls into pixels. The device itself (the
// front: device.cpp, direct3d.cpp, state.cpp, resources.cpp) checks arguments and keeps the
// state, the state blocks and the resources; every clear, draw, flush and present that
// passes its checks goes to the one back-end chosen when the device is created.
//
// Adding a back-end:
//  1. Make a folder beside soft/ and recording/ and derive a class from Backend there
//     (every .cpp file under this folder is built into the platform library).
//  2. Declare its Make function below and add its kind to BackendKind (device_config.h).
//  3. Add one row to the table of back-ends in direct3d.cpp.
// The back-end draws into the back buffer's and depth buffer's storage (Surface::bits), or
// keeps its own and copies back into them on Flush, which callers use before they read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/d3d8/resources.h"
#include "platform/d3d8/state.h"
#include "platform/d3d8/vertex_layout.h"

namespace zd3d8 {

// A draw that has passed the front's checks: `vertexCount` vertices of `layout`, `stride`
// bytes apart, all readable.
struct DrawCall {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  size_t vertexCount;
  const uint8_t* vertices;
  UINT stride;
  VertexLayout layout;
  // Where the vertices are an unlocked buffer's, its generation: draws with the same
  // generation, vertices, count and stride read the same bytes. 0 for memory that may
  // change unseen (user pointers, a locked buffer).
  uint64_t generation;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Clears rectangles already limited to the viewport and the target (flags as Clear's,
  // stencil left out).
  virtual void Clear(std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color, float z) = 0;
  // Draws with the device's state as it stands now.
  virtual void Draw(const DeviceState& state, const DrawCall& call) = 0;
  // Finishes queued work: the back buffer, the depth buffer and every texture hold their
  // final contents afterwards.
  virtual void Flush() = 0;
  // Finishes queued work and shows the back buffer in a live window (null: nowhere).
  virtual void Present(HWND window) = 0;

  // Storage hooks. A texture level is locked for writing (flags as LockRect's): queued
  // work that samples it must not see the new texels.
  virtual void BeforeLevelLock(Surface& level, DWORD flags) = 0;
  // A texture's texels are about to be rewritten by a copy, or freed.
  virtual void BeforeTextureWrite(const Texture& texture) = 0;
};

// What a back-end draws into: the back buffer and the depth buffer (null without one).
struct BackendTarget {
  Surface* color;
  Surface* depth;
};

using MakeBackendFn = std::unique_ptr<Backend> (*)(const BackendTarget& target,
                                                   const DeviceProfile& profile);

// The software rasteriser (soft/).
std::unique_ptr<Backend> MakeSoftBackend(const BackendTarget& target, const DeviceProfile& profile);
// A back-end that draws nothing and writes a line for each call to the profile's call log
// (recording/).
std::unique_ptr<Backend> MakeRecordingBackend(const BackendTarget& target,
                                              const DeviceProfile& profile);

// Settings the back-ends read: render threads for a new back-end, and whether Present
// waits for the display's refresh.
int RenderThreadCount();
bool PresentPacingOn();

}  // namespace zd3d8
