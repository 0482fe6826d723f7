// Writes 32-bit pixels as an 8-bit RGBA or RGB PNG file, for the tools and test helpers.
#pragma once

#include <cstdint>
#include <string>

// `pixels` are A8R8G8B8 values (0xAARRGGBB), rows top to bottom, `pitch` pixels apart.
// With keepAlpha false the alpha channel is dropped (an RGB file). Returns false and sets
// `error` when the file cannot be written.
bool WritePngArgb(const std::string& path, const uint32_t* pixels, int width, int height, int pitch,
                  bool keepAlpha, std::string* error);
