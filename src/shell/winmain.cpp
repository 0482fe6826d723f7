// The program's entry point: the window, start-up in its fixed order, the message loop that
// runs one frame whenever no message waits, and the clean-up at exit.
#include <cstdlib>
#include <ctime>

#include "flight/flight.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "text/d3dx8core.h"

HINSTANCE g_hInstance = nullptr;
const char* szWndClass = "Zarvek";
const char* szProgramName = "Zarvek Test";
D3DXMATRIX matProj;
_QxMesh QMeshSpace = {};
_QxMesh QxMesh[3] = {};
_QxMesh QMeshSpaceSet = {};

// Only WM_DESTROY is handled: its quit message ends WinMain's loop. Every other message goes to
// the default procedure.
LRESULT MsgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

int WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MsgProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = szWndClass;
  RegisterClassA(&wc);

  // 640 by 480 is the outer window size; hrInit3D sizes the back buffer from the smaller client
  // area.
  HWND hWnd = CreateWindowExA(0, szWndClass, szProgramName, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                              nullptr, nullptr, hInstance, nullptr);
  g_hInstance = hInstance;
  ShowWindow(hWnd, nCmdShow);
  UpdateWindow(hWnd);

  // Only E_FAIL stops start-up, and it returns 1 before any clean-up.
  if (hrInit3D(hWnd) == E_FAIL) return 1;

  QMeshSpace = LoadQM(pd3dDevice, "spacesmall2.QM");
  QxMesh[0] = LoadQM(pd3dDevice, "4small.QM");
  QxMesh[1] = LoadQM(pd3dDevice, "1small.QM");
  QxMesh[2] = LoadQM(pd3dDevice, "hqsmall.QM");
  QMeshSpaceSet = LoadQM(pd3dDevice, "spaceset.QM");

  // Seeded before InitObjectInfo and the rest of start-up.
  srand(static_cast<unsigned>(_time64(nullptr)));
  InitObjectInfo();
  InitPanel(pd3dDevice);
  InitEffect(pd3dDevice);
  InitWeaponInfo();
  vSetupView(kPlayer1);

  // A 45-degree field of view, aspect ratio 1.2, near plane 1 and far plane 1000.
  D3DXMatrixPerspectiveFovLH(&matProj, D3DX_PI / 4, 1.2f, 1.0f, 1000.0f);
  pd3dDevice->SetTransform(D3DTS_PROJECTION, &matProj);

  vCreateLight();
  // One frame is drawn before the loop handles any message.
  vRenderScene();

  MSG msg = {};
  // Each pass handles one waiting message. When none waits, it steps the flight, sets the view and
  // draws one frame.
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      Main(kPlayer1);
      vSetupView(kPlayer1);
      vRenderScene();
    }
  }

  vCleanup();
  // The exit code is the WM_QUIT wParam, which is 0 from MsgProc's PostQuitMessage(0).
  return static_cast<int>(msg.wParam);
}

// Meshes, font and scene resources are released first. Then the device goes before the Direct3D
// object that made it, and both pointers are nulled after release.
void vCleanup() {
  DeleteQxMesh(&QMeshSpaceSet);
  DeleteQxMesh(&QMeshSpace);
  DeleteQxMesh(&QxMesh[0]);
  DeleteQxMesh(&QxMesh[1]);
  DeleteQxMesh(&QxMesh[2]);

  if (pD3DXFont) pD3DXFont->Release();
  pD3DXFont = nullptr;
  if (hFont) DeleteObject(hFont);
  hFont = nullptr;
  vReleaseSceneResources();

  if (pd3dDevice) pd3dDevice->Release();
  if (pD3D) pD3D->Release();
  pd3dDevice = nullptr;
  pD3D = nullptr;
  UnregisterClassA(szWndClass, g_hInstance);
}
