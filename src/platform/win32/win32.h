// The Win32 stand-in: the types, constants and calls of user32, gdi32, kernel32 and
// advapi32 that Zarvek and its graphics library use, implemented on SDL2, FreeType,
// fontconfig, iconv and POSIX. Names, layouts and values follow the public Win32
// documentation, so code above this layer reads as it would on Windows.
//
// Window geometry of this desktop: a WS_OVERLAPPEDWINDOW window has a frame of
// kWindowFrameWidth pixels on the left, right and bottom and a caption of
// kWindowCaptionHeight pixels above the client area, so an outer size of 640 x 480
// gives a client area of 624 x 441 (the classic desktop's numbers).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types ---------------------------------------------------------------

typedef uint8_t BYTE;
// Fixed-width types keep every struct at its Win32 size on any host: DWORD and LONG stay 32 bits
// even where C long is 64.
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t BOOL;
typedef float FLOAT;
typedef char CHAR;
// WCHAR holds a 16-bit UTF-16 unit, as on Windows; wchar_t would be 32 bits with glibc.
typedef char16_t WCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// WPARAM, LPARAM and LRESULT are pointer-sized, so a message parameter or result can carry a
// pointer or a handle.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t SIZE_T;
// HRESULT is signed, so SUCCEEDED and FAILED need only test the sign.
typedef LONG HRESULT;
// A COLORREF holds red in the low byte, then green, then blue, as RGB builds it.
typedef DWORD COLORREF;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;

#ifndef TRUE
// TRUE and FALSE are defined only when no earlier header has defined TRUE, so the two definitions
// cannot clash.
#define TRUE 1
#define FALSE 0
#endif

// Handles are opaque pointers, one distinct type each.
#define ZARVEK_DECLARE_HANDLE(name) \
  struct name##__;                  \
  typedef struct name##__* name
// Each handle is a pointer to its own incomplete struct, so passing an HDC where an HWND is
// expected fails to compile, and no handle can be dereferenced.
ZARVEK_DECLARE_HANDLE(HWND);
ZARVEK_DECLARE_HANDLE(HINSTANCE);
ZARVEK_DECLARE_HANDLE(HICON);
ZARVEK_DECLARE_HANDLE(HCURSOR);
ZARVEK_DECLARE_HANDLE(HBRUSH);
ZARVEK_DECLARE_HANDLE(HMENU);
ZARVEK_DECLARE_HANDLE(HFONT);
ZARVEK_DECLARE_HANDLE(HDC);
ZARVEK_DECLARE_HANDLE(HBITMAP);
ZARVEK_DECLARE_HANDLE(HKEY);
ZARVEK_DECLARE_HANDLE(HMONITOR);
#undef ZARVEK_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
// HGDIOBJ and HANDLE are plain void*, so any handle pointer converts to them without a cast, as
// SelectObject and DeleteObject need.
typedef void* HGDIOBJ;
typedef void* HANDLE;
// A generic function pointer that the caller casts to the real signature before calling.
typedef void (*FARPROC)();

// ---- Result codes -----------------------------------------------------------------

#define S_OK ((HRESULT)0L)
// S_FALSE is 1, not negative, so SUCCEEDED counts it as success.
#define S_FALSE ((HRESULT)1L)
// The E_ codes have the top bit set, so as an HRESULT each is negative and FAILED is true for it.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_POINTER ((HRESULT)0x80004003L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Plain error numbers returned as LONG by the registry calls, with ERROR_SUCCESS as 0; they are
// not HRESULTs.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_MORE_DATA 234L

// ---- Geometry ----------------------------------------------------------------------

struct RECT {
  // By Win32 convention, right and bottom lie one past the last pixel, so the width is right -
  // left.
  LONG left, top, right, bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

// ---- COM -----------------------------------------------------------------------

struct GUID {
  // The fields take 4 + 2 + 2 + 8 = 16 bytes, with no padding between them.
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
typedef const GUID& REFGUID;
// Compares field by field rather than byte by byte, so equality does not depend on the struct's
// memory layout.
inline bool operator==(const GUID& a, const GUID& b) {
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObj) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // The protected destructor forbids delete through an IUnknown pointer; an object's life is ended
  // through Release.
  ~IUnknown() = default;
};
extern "C" const IID IID_IUnknown;

// ---- Windows and messages (user32) ----------------------------------------------

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  // By Win32 rules, every window of the class has its messages handled by this procedure, reached
  // through DispatchMessageA and SendMessageA.
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

typedef WORD ATOM;

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// The usual top-level window style; per the file comment, windows of this style get the frame and
// caption sizes declared below.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
// The int with only the top bit set (INT_MIN), a value no real position or size uses, so
// CreateWindowExA can tell it apart.
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// PostQuitMessage posts WM_QUIT; by Win32 rules a message loop ends when WM_QUIT is taken from the
// queue.
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// The SYS key messages report keys pressed while Alt is held, and Alt itself.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_MOUSEMOVE 0x0200

#define PM_NOREMOVE 0x0000
// With PM_REMOVE, PeekMessageA takes the message off the queue; with PM_NOREMOVE it only looks.
#define PM_REMOVE 0x0001

// Resource identifiers for the system icon and cursor.
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
// MAKEINTRESOURCEA cuts the number to 16 bits and casts it to a pointer; a pointer value below
// 0x10000 marks an identifier rather than a name string.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// Shares its number with IDI_APPLICATION; LoadIconA and LoadCursorA tell the two apart by which
// call receives the value.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Stock objects.
#define WHITE_BRUSH 0
// Indices to pass to GetStockObject, not handles.
#define BLACK_BRUSH 4
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Window geometry of this desktop (see the file comment).
constexpr int kWindowFrameWidth = 8;
constexpr int kWindowCaptionHeight = 31;

// ---- Virtual keys --------------------------------------------------------------

#define VK_BACK 0x08
// Key codes as GetAsyncKeyState takes them.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
#define VK_NUMPAD0 0x60
// The keypad codes run in order, so VK_NUMPAD0 + 7 is VK_NUMPAD7.
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
// The function keys run in order too: VK_F1 + 4 is VK_F5.
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B

// ---- DrawText flags -------------------------------------------------------------

#define DT_TOP 0x00000000
// DT_TOP and DT_LEFT are 0, the defaults, so format & DT_LEFT is always 0; text is left-aligned
// when neither DT_CENTER nor DT_RIGHT is set.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// By Win32 rules, DT_CALCRECT makes DrawText measure the text into the rectangle and draw nothing.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800

// ---- GDI -------------------------------------------------------------------------

#define LF_FACESIZE 32

// 60 bytes, as on Windows.
struct LOGFONTA {
  // By Win32 rules, a negative lfHeight asks for a character height and a positive one for a cell
  // height.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The face name is zero-terminated within LF_FACESIZE, which leaves room for 31 characters.
  CHAR lfFaceName[LF_FACESIZE];
};
// 5 LONGs (20 bytes) + 8 BYTEs + 32 face bytes = 60, with no padding.
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes");
typedef LOGFONTA* LPLOGFONTA;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
// The Korean character set, which goes with the default ANSI code page 949 named in seam.h.
#define HANGUL_CHARSET 129

#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0

#define TRANSPARENT 1
// For SetBkMode: TRANSPARENT leaves the background under the text untouched, and OPAQUE fills it
// with the SetBkColor colour.
#define OPAQUE 2

#define BI_RGB 0L
// Values of biCompression; BI_RGB means the pixels are stored uncompressed.
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0

// Each argument is cut to a byte first: RGB(0x12, 0x34, 0x56) is 0x00563412, and RGB(0x1FF, 0, 0)
// is 0x000000FF.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
// The WORD cast keeps the low 16 bits, and the shift then leaves bits 8 to 15, the green byte.
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// CLR_INVALID has its top byte set, which no RGB result has, so it cannot be mistaken for a
// colour.
#define CLR_INVALID 0xFFFFFFFF

#pragma pack(push, 2)
// Packed to 2 so that bfSize sits right after the 2-byte bfType. With natural alignment it would
// move to offset 4 and the struct would be 16 bytes, not the 14 the file format uses.
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

struct BITMAPINFOHEADER {
  // Tells the reader which header form follows; 40 for this one.
  DWORD biSize;
  LONG biWidth;
  // By Win32 rules, a positive height stores rows bottom to top and a negative one top to bottom.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct RGBQUAD {
  // Blue comes first in memory, the reverse of a COLORREF, where red is the low byte.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Declared with one entry; a longer palette is placed right after the header, in a bigger
  // allocation.
  RGBQUAD bmiColors[1];
};

// ---- Version and processor (kernel32) -----------------------------------------------

struct OSVERSIONINFOA {
  // The caller sets this to the struct's size before calling GetVersionExA, which refuses anything
  // smaller than 148.
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  // 5 DWORDs (20 bytes) + 128 = 148.
  CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define PF_FLOATING_POINT_PRECISION_ERRATA 0
// Feature numbers for IsProcessorFeaturePresent.
#define PF_MMX_INSTRUCTIONS_AVAILABLE 3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE 6
#define PF_3DNOW_INSTRUCTIONS_AVAILABLE 7
#define PF_RDTSC_INSTRUCTION_AVAILABLE 8
#define PF_XMMI64_INSTRUCTIONS_AVAILABLE 10

// CP_ACP names no code page itself; it stands for the current ANSI code page, AnsiCodePage in
// seam.h.
#define CP_ACP 0
#define CP_UTF8 65001

// ---- Files and mappings (kernel32) -----------------------------------------------

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// INVALID_HANDLE_VALUE is -1 as a pointer, not null; by Win32 rules CreateFileA reports failure
// with it, so a null test misses that failure. INVALID_FILE_SIZE (all ones) is GetFileSize's
// failure value.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_SHARE_READ 0x00000001
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
// OPEN_EXISTING fails, rather than creating the file, when the file is absent.
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define PAGE_READONLY 0x02
#define FILE_MAP_READ 0x0004

// ---- Registry (advapi32) ------------------------------------------------------------

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The LONG cast makes each root value negative, so it sign-extends on a 64-bit host;
// HKEY_CURRENT_USER becomes 0xFFFFFFFF80000001, as on 64-bit Windows.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define REG_NONE 0
// A REG_SZ value counts its terminating zero in its size.
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

// ---- Calls -------------------------------------------------------------------------
// Implemented in src/platform/win32; behaviour as documented for Win32 unless the
// implementation file says otherwise.

extern "C" {
// user32: classes, windows, messages
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
// C linkage keeps these names unmangled, so code written against the Win32 declarations links to
// the implementations of this layer.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                     int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
// By Win32 rules, PeekMessageA returns at once, non-zero only when it found a message.
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// By Win32 rules, the top bit of the result (a negative SHORT) means the key is down now.
SHORT GetAsyncKeyState(int vKey);

// user32: text
int DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
// DrawTextW takes UTF-16 text; DrawTextA text is read in the ANSI code page set through seam.h.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// gdi32
HGDIOBJ GetStockObject(int i);
HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                  LPCSTR pszFaceName);
HFONT CreateFontIndirectA(const LOGFONTA* lplf);
int GetObjectA(HGDIOBJ h, int c, LPVOID pv);
BOOL DeleteObject(HGDIOBJ ho);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
int SetBkMode(HDC hdc, int mode);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
BOOL GdiFlush(void);

// C runtime: the calendar time in whole seconds since 1970, which time() returns.
typedef int64_t __time64_t;
__time64_t _time64(__time64_t* timer);

// kernel32
DWORD GetTickCount(void);
// Per thread in this layer, as SetLastError stores it.
DWORD GetLastError(void);
void SetLastError(DWORD dwErrCode);
BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
BOOL IsProcessorFeaturePresent(DWORD ProcessorFeature);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   void* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// A size of 4 GiB or more needs lpFileSizeHigh to receive the upper 32 bits.
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
HANDLE CreateFileMappingA(HANDLE hFile, void* lpAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
BOOL CloseHandle(HANDLE hObject);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
void Sleep(DWORD dwMilliseconds);

// advapi32
LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, HKEY* phkResult);
// lpcbData is both input and output: the buffer size going in, the value's size coming out.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);
LONG RegCloseKey(HKEY hKey);
}
