// Shared parts of texture creation: the requirement rules and the device format search.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "textures/pixel_format.h"

namespace ztex {

// The closest format the device offers for `wanted` with this usage and resource type (every
// table format counts as offered when device is null); D3DFMT_UNKNOWN when none qualifies.
D3DFORMAT FindDeviceFormat(IDirect3DDevice8* device, const PixelFormatInfo& wanted, DWORD usage,
                           D3DRESOURCETYPE type);

// Settles size, level count and format for a texture on the device; each pointer may be null.
HRESULT CheckRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels,
                          DWORD usage, D3DFORMAT* format, D3DPOOL pool, D3DRESOURCETYPE type);

}  // namespace ztex
