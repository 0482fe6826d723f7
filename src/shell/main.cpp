// The process entry: reads the command-line options, moves into the folder with the program's
// data, then hands over to WinMain as the Windows start-up code would. Options are rows of
// kOptions: a row's action either ends the process with an exit code (--help, --version) or
// returns kContinue to go on to the game.
#include <cstdio>
#include <cstring>

#include "shell/data_folder.h"
#include "shell/shell.h"
#include "zarvek_version.h"

namespace {

constexpr int kContinue = -1;

struct Option {
  const char* name;
  const char* value;  // the name of the value that follows the option, or null for none
  const char* help;
  int (*action)(const char* value);  // an exit code, or kContinue
};

int PrintHelp(const char*);
int PrintVersion(const char*) {
  std::printf("zarvek %s\n", ZARVEK_VERSION);
  return 0;
}

constexpr Option kOptions[] = {
    {"--help", nullptr, "show this help and exit", PrintHelp},
    {"--version", nullptr, "print the version and exit", PrintVersion},
};

int PrintHelp(const char*) {
  std::printf(
      "usage: zarvek [OPTION]...\n"
      "A small 3-D space dog-fight in a window: Player2 chases Player1, whom a computer pilot\n"
      "flies until you take over with C. The help panel in the game (H) lists the keys; close\n"
      "the window to quit.\n\n");
  for (const Option& option : kOptions) {
    char left[40];
    std::snprintf(left, sizeof left, "%s%s%s", option.name, option.value ? " " : "",
                  option.value ? option.value : "");
    std::printf("  %-20s %s\n", left, option.help);
  }
  return 0;
}

const Option* FindOption(const char* name) {
  for (const Option& option : kOptions) {
    if (std::strcmp(option.name, name) == 0) return &option;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const Option* option = FindOption(argv[i]);
    if (option == nullptr) {
      std::fprintf(stderr, "zarvek: unknown option \"%s\" (see zarvek --help)\n", argv[i]);
      return 2;
    }
    const char* value = nullptr;
    if (option->value != nullptr) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zarvek: %s needs %s\n", option->name, option->value);
        return 2;
      }
      value = argv[++i];
    }
    const int code = option->action(value);
    if (code != kContinue) return code;
  }
  bEnterDataFolder();
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}
