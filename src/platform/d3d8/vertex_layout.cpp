// Flexible vertex formats: the offsets of the fields in the order the format lists them.
#include "platform/d3d8/vertex_layout.h"

namespace zd3d8 {

// Fields that this function does not set keep whatever `l` already held, so callers pass a fresh
// VertexLayout. On failure `l` may be partly filled.
bool ParseLayout(DWORD fvf, VertexLayout& l) {
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  int offset = 0;
  if (position == D3DFVF_XYZ) {
    offset = 12;
  } else if (position == D3DFVF_XYZRHW) {
    offset = 16;
    l.pretransformed = true;
  } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
    offset = 12 + 4 * int((position - D3DFVF_XYZ) / 2);
  } else {
    return false;
  }
  if (fvf & D3DFVF_NORMAL) l.normal = offset, offset += 12;
  // The point size takes four bytes, but no offset is recorded for it.
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) l.diffuse = offset, offset += 4;
  if (fvf & D3DFVF_SPECULAR) l.specular = offset, offset += 4;
  l.texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The count field can hold values up to 15, but `tex` and `texDims` have room for only eight
  // sets.
  if (l.texCount > 8) return false;
  static constexpr int kDims[4] = {2, 3, 4, 1};  // D3DFVF_TEXCOORDSIZEn codes
  for (int i = 0; i < l.texCount; ++i) {
    l.tex[i] = offset;
    // Set i's two-bit size code sits at bits 16+2i, and code 0 means two floats. For example,
    // XYZ|DIFFUSE|TEX1 with code 0 gives diffuse 12, tex[0] 16 and size 24.
    l.texDims[i] = kDims[(fvf >> (16 + 2 * i)) & 3];
    offset += 4 * l.texDims[i];
  }
  l.size = offset;
  return true;
}

}  // namespace zd3d8
