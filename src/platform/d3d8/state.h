// Device state of the Direct3D 8 stand-in as one plain value: render states, texture stage
// states, transforms, material, lights, viewport, vertex format, textures and stream 0.
// A state block is a copy of this value plus a mask of the parts it recorded.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace zd3d8 {

constexpr int kStages = kD3DMaxTextureStages;
// Transforms kept: world, view, projection and the eight texture matrices.
enum TransformSlot { kWorld = 0, kView = 1, kProjection = 2, kTexture0 = 3, kTransformSlots = 11 };
// Slot of a transform state type, or -1 for one the device does not keep.
int TransformSlotOf(D3DTRANSFORMSTATETYPE type);

struct LightSlot {
  D3DLIGHT8 light{};
  bool enabled = false;
  bool set = false;  // SetLight or LightEnable has been called for this index
};

struct DeviceState {
  DWORD renderStates[kD3DRenderStateCount];
  DWORD stageStates[kStages][kD3DTextureStageStateCount];
  D3DMATRIX transforms[kTransformSlots];
  D3DMATERIAL8 material;
  std::vector<LightSlot> lights;
  D3DVIEWPORT8 viewport;
  DWORD vertexShader;
  IDirect3DBaseTexture8* textures[kStages];  // counted references, owned by whoever holds this
  IDirect3DVertexBuffer8* stream;            // counted reference
  UINT streamStride;
};

// The documented Direct3D 8 defaults; `depthBuffer` says whether the device has an
// automatic depth buffer (D3DRS_ZENABLE starts TRUE only then).
void SetDefaultState(DeviceState& state, bool depthBuffer, UINT width, UINT height);

// Which parts of a DeviceState a state block holds.
struct StateMask {
  std::bitset<kD3DRenderStateCount> renderStates;
  std::bitset<kStages * kD3DTextureStageStateCount> stageStates;
  std::bitset<kTransformSlots> transforms;
  std::bitset<kStages> textures;
  std::vector<bool> lights;  // lights[i]: light i (value and enable) recorded
  bool material = false;
  bool viewport = false;
  bool vertexShader = false;
  bool stream = false;
  // The render and stage states set above as lists, once IndexMask has made them (a state
  // block's mask no longer changes): applying a block then visits only its own states.
  std::vector<uint16_t> renderList, stageList;
  bool indexed = false;
};

StateMask FullMask(const DeviceState& state);
StateMask PixelMask();
StateMask VertexMask(const DeviceState& state);

// Lists the render and stage states of a finished mask.
void IndexMask(StateMask& mask);

// Copies the masked parts of `from` into `to`, adjusting texture and stream references.
void CopyMasked(const DeviceState& from, DeviceState& to, const StateMask& mask);
// Releases the references a state value holds and clears them.
void ReleaseReferences(DeviceState& state);

}  // namespace zd3d8
