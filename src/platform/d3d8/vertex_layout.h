// Flexible vertex formats: where each field of a vertex lies.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace zd3d8 {

struct VertexLayout {
  int size = 0;
  bool pretransformed = false;
  int normal = -1, diffuse = -1, specular = -1;
  int texCount = 0;
  int tex[8] = {};
  int texDims[8] = {};
};

// Lays out a fixed-function vertex format; false when it is none (no position, two
// positions, more than eight texture coordinate sets).
bool ParseLayout(DWORD fvf, VertexLayout& l);

}  // namespace zd3d8
