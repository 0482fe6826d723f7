// Device set-up: the Direct3D object, one windowed device on the program's window with a
// 16-bit depth buffer (32-bit when 16 is refused), the fixed render states, and the font.
#include "shell/shell.h"
#include "text/d3dx8core.h"

IDirect3D8* pD3D = nullptr;
IDirect3DDevice8* pd3dDevice = nullptr;
HFONT hFont = nullptr;
ID3DXFont* pD3DXFont = nullptr;

HRESULT hrInit3D(HWND hWnd) {
  pD3D = Direct3DCreate8(D3D_SDK_VERSION);
  if (!pD3D) return E_FAIL;

  D3DDISPLAYMODE d3ddm;
  if (FAILED(pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d3ddm))) return E_FAIL;

  RECT rcWindowClient = {};
  GetClientRect(hWnd, &rcWindowClient);

  D3DPRESENT_PARAMETERS d3dpp = {};
  d3dpp.BackBufferWidth = static_cast<UINT>(rcWindowClient.right - rcWindowClient.left);
  d3dpp.BackBufferHeight = static_cast<UINT>(rcWindowClient.bottom - rcWindowClient.top);
  d3dpp.BackBufferFormat = d3ddm.Format;
  d3dpp.BackBufferCount = 1;
  d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
  d3dpp.SwapEffect = D3DSWAPEFFECT_FLIP;
  d3dpp.hDeviceWindow = hWnd;
  d3dpp.Windowed = TRUE;
  d3dpp.EnableAutoDepthStencil = TRUE;
  d3dpp.AutoDepthStencilFormat = D3DFMT_D16;

  if (FAILED(pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &pd3dDevice))) {
    d3dpp.AutoDepthStencilFormat = D3DFMT_D32;
    if (FAILED(pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &pd3dDevice)))
      return E_FAIL;
  }

  pd3dDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  pd3dDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  pd3dDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  pd3dDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  pd3dDevice->SetRenderState(D3DRS_ALPHAREF, 8);
  pd3dDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

  // The system's default font; without it the status text is simply not drawn.
  hFont =
      CreateFontA(0, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, nullptr);
  D3DXCreateFont(pd3dDevice, hFont, &pD3DXFont);

  return S_OK;
}
