// The program's entry point: the window, start-up in its fixed order, the message loop that
// runs one frame whenever no message waits, and the clean-up at exit.
#include "shell/shell.h"

HINSTANCE g_hInstance = nullptr;
const char* szWndClass = "Zarvek";
const char* szProgramName = "Zarvek Test";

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

  HWND hWnd = CreateWindowExA(0, szWndClass, szProgramName, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                              nullptr, nullptr, hInstance, nullptr);
  g_hInstance = hInstance;
  ShowWindow(hWnd, nCmdShow);
  UpdateWindow(hWnd);

  if (hrInit3D(hWnd) == E_FAIL) return 1;

  vRenderScene();

  MSG msg = {};
  while (msg.message != WM_QUIT) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      vRenderScene();
    }
  }

  vCleanup();
  return static_cast<int>(msg.wParam);
}

void vCleanup() {
  if (pd3dDevice) pd3dDevice->Release();
  if (pD3D) pD3D->Release();
  pd3dDevice = nullptr;
  pD3D = nullptr;
  UnregisterClassA(szWndClass, g_hInstance);
}
