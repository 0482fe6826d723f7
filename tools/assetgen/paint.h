// The generator's pictures: sky, nebula, hull plating, engine metal, glows, glass, rock,
// carrier lights, the cockpit overlay and the sprite sheet. All procedural, from fixed seeds.
#pragma once

#include "image_files.h"

struct HullScheme {
  uint32_t base;    // main plating colour
  uint32_t stripe;  // markings
  uint32_t trim;    // panel seams and dark details
  unsigned seed;
};

// Equirectangular, stars spread evenly over the sphere; tiles across its width.
Picture PaintStarfield(int width, int height);
Picture PaintNebula(int width, int height);  // clouds with alpha, transparent elsewhere
Picture PaintHull(int size, const HullScheme& scheme);
Picture PaintEngineMetal(int size);
Picture PaintGlow(int size, uint32_t core, uint32_t rim);  // radial, black at the rim
Picture PaintCanopyGlass(int size);                        // tinted, partly transparent
Picture PaintRock(int size);
Picture PaintCarrierLights(int size);  // dark band with rows of lit windows
// 640 x 480: frame, dashboard and gauges opaque; the canopy fully transparent.
Picture PaintCockpit();
// Square sheet: eight explosion frames in the top half of a 4 x 4 grid, the shot at column
// 0, row 4 of an 8 x 8 grid; transparent and black elsewhere.
Picture PaintSpriteSheet(int size);
