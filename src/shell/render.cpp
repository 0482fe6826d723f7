// Frame drawing: one complete frame, cleared, drawn and presented.
#include "shell/shell.h"

DWORD g_dwFramesDrawn = 0;

void vRenderScene() {
  pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f,
                    0);
  pd3dDevice->BeginScene();
  pd3dDevice->EndScene();
  pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  ++g_dwFramesDrawn;
}
