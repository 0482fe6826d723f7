// The graphics utility library's interface in one include: the vector and matrix maths, the
// texture creation and loading, the font and sprite, and the Win32 and Direct3D 8 types they
// are written in. Link with libzgfx.so and libzplatform.so (pkg-config zgfx, or the CMake
// target zgfx::zgfx).
#pragma once

#include "mathlib/d3dx8math.h"
#include "text/d3dx8core.h"
#include "textures/d3dx8tex.h"
