// The bounds-checked byte reader every image decoder reads its file through, and the checked
// size arithmetic they use before allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32/win32.h"

namespace ztex {

// Reads little-endian fields from a block of memory; every read is checked against the end,
// and a failed read leaves the position where it was.
struct ByteCursor {
  const BYTE* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  size_t Remaining() const { return size - pos; }
  bool Has(size_t n) const { return n <= size - pos; }
  const BYTE* Here() const { return data + pos; }

  bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos += n;
    return true;
  }
  // Returns the next n bytes and moves past them, or null when fewer are left.
  const BYTE* Take(size_t n) {
    if (!Has(n)) return nullptr;
    const BYTE* p = data + pos;
    pos += n;
    return p;
  }
  bool ReadU8(BYTE* value) {
    if (!Has(1)) return false;
    *value = data[pos++];
    return true;
  }
  // Peeks without moving; -1 at the end.
  int Peek() const { return pos < size ? data[pos] : -1; }
};

inline uint16_t LoadLe16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLe32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// a * b * c as a 32-bit byte count, or false when it does not fit: pitches and buffer sizes
// are 32-bit throughout the library, so anything larger is refused before allocating.
inline bool MulSize32(uint64_t a, uint64_t b, uint64_t c, uint32_t* out) {
  if (a > UINT32_MAX || b > UINT32_MAX || c > UINT32_MAX) return false;
  uint64_t ab = a * b;
  if (ab > UINT32_MAX) return false;
  uint64_t abc = ab * c;
  if (abc > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(abc);
  return true;
}

}  // namespace ztex
