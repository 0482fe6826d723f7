// The process entry: hands over to WinMain as the Windows start-up code would.
#include "shell/shell.h"

int main() {
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}
