// imgtool: command-line access to the library's image decoders and conversions, run without a
// display. Subcommands are found by name in a table.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "zarvek_version.h"

namespace {

// A subcommand: its name on the command line, the function handed the arguments that follow it,
// and its line in the usage text.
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

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  imgtool %s\n", c.usage);
  std::fprintf(out, "  imgtool --help | --version\n");
}

// A usage error prints the list to stderr and exits with 2, the same code the subcommands return
// for bad arguments.
int Usage() {
  PrintUsage(stderr);
  return 2;
}

int Help() {
  std::printf(
      "imgtool: image files through the graphics library's own decoders and conversions,\n"
      "without a display. info prints one line about an image (size, format, levels),\n"
      "decode writes its top level as an 8-bit RGBA PAM file, texture makes a texture from\n"
      "it on a memory device and writes the levels as PNG files.\n\n");
  PrintUsage(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // --help and --version are checked before the table, so a table entry with either name would
  // never be reached.
  if (std::strcmp(argv[1], "--help") == 0) return Help();
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("imgtool %s\n", ZARVEK_VERSION);
    return 0;
  }
  for (const Command& c : kCommands) {
    // The subcommand gets argc - 2 and argv + 2: for "imgtool info a.png" it sees argc 1 and
    // argv[0] "a.png".
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "imgtool: unknown command \"%s\"\n", argv[1]);
  return Usage();
}
