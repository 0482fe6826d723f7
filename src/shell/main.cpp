// The process entry: moves into the folder with the program's data, then hands over to
// WinMain as the Windows start-up code would.
#include "shell/data_folder.h"
#include "shell/shell.h"

int main() {
  bEnterDataFolder();
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}
