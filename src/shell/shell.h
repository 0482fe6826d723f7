// The application shell's module-level state and procedures: the window, the device and
// the text font, start-up, the main loop and clean-up.
#pragma once

#include <cstdint>

#include "mathlib/d3dx8math.h"
#include "models/qm.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/win32.h"

struct ID3DXFont;

extern HINSTANCE g_hInstance;
extern const char* szWndClass;
extern const char* szProgramName;

extern IDirect3D8* pD3D;
extern IDirect3DDevice8* pd3dDevice;
extern HFONT hFont;
extern ID3DXFont* pD3DXFont;

extern D3DXMATRIX matProj;
extern _QxMesh QMeshSpace;     // the backdrop, drawn around the player craft
extern _QxMesh QxMesh[3];      // the craft models, by a craft's modelIndex
extern _QxMesh QMeshSpaceSet;  // the set piece, loaded and held, never drawn

// Frames drawn since start-up, counting the first one; read by tests and the capture tool.
extern DWORD g_dwFramesDrawn;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
LRESULT MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
HRESULT hrInit3D(HWND hWnd);
void vRenderScene();
void DrawObject(int32_t craftIndex);
void DrawBillBoard();
void DrawPanel();
void vCleanup();
