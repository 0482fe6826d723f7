// libzgfx.so: the graphics utility library's module-level entry (its version check).
#include "text/d3dx8core.h"

extern "C" BOOL D3DXCheckVersion(UINT D3DSdkVersion, UINT D3DXSdkVersion) {
  return D3DSdkVersion == D3D_SDK_VERSION && D3DXSdkVersion == D3DX_SDK_VERSION;
}
