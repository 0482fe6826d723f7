// libzgfx.so: the graphics utility library's module-level entry (its version check).
#include "platform/d3d8/d3d8.h"

#define D3DX_SDK_VERSION 1

extern "C" BOOL D3DXCheckVersion(UINT D3DSdkVersion, UINT D3DXSdkVersion) {
  return D3DSdkVersion == D3D_SDK_VERSION && D3DXSdkVersion == D3DX_SDK_VERSION;
}
