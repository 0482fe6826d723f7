// Stands in for the texture subcommand until the texture code provides its own definition.
#include <cstdio>

#include "commands.h"

__attribute__((weak)) int ImgtoolTexture(int, char**) {
  std::fprintf(stderr, "texture: not available\n");
  return 1;
}
