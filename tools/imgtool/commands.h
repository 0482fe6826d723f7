// imgtool's subcommands: each takes the arguments after its name and returns the exit code.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/d3d8/d3d8.h"

// imgtool info FILE: one line of image information.
int ImgtoolInfo(int argc, char** argv);
// imgtool decode FILE OUT.pam: the top level as 8-bit RGBA, rows top to bottom.
int ImgtoolDecode(int argc, char** argv);
// imgtool texture ...: texture creation on a memory device.
int ImgtoolTexture(int argc, char** argv);

// The D3DFMT_ name of a format, or its number when it has none.
const char* FormatName(D3DFORMAT format, char* buffer, size_t size);

// Reads a whole image file: false, with the reason on stderr, when it is not a regular file
// of 1 byte up to the image file limit or cannot be read.
bool ReadWholeFile(const char* path, std::vector<BYTE>* out);
