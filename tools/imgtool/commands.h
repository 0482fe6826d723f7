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

// Reads a whole file; false (with a message on stderr) when it cannot.
bool ReadWholeFile(const char* path, std::vector<BYTE>* out);
