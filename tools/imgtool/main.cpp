// imgtool: command-line access to the library's image decoders and conversions, run without a
// display. Subcommands are found by name in a table.
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

constexpr Command kCommands[] = {
    {"info", ImgtoolInfo, "info FILE"},
    {"decode", ImgtoolDecode, "decode FILE OUT.pam"},
    {"texture", ImgtoolTexture, "texture ..."},
};

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  imgtool %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "imgtool: unknown command \"%s\"\n", argv[1]);
  return Usage();
}
