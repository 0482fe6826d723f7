// libzgfx.so: the graphics utility library's module-level entry (its version check).
#include "platform/win32/win32.h"

#define D3DX_VERSION 0x0800
#define D3DX_SDK_VERSION 1

extern "C" BOOL D3DXCheckVersion(UINT D3DSdkVersion, UINT D3DXSdkVersion) {
  return D3DSdkVersion == 220 && D3DXSdkVersion == D3DX_SDK_VERSION;
}
