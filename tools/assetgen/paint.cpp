// Procedural pictures of the asset generator. Every random choice comes from a hash of
// fixed seeds and pixel positions, so the output is the same on every run and machine.
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb Mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
Rgb FromArgb(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f};
}
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
uint32_t Argb(Rgb c, float alpha = 1.0f) {
  return static_cast<uint32_t>(Byte(alpha)) << 24 | static_cast<uint32_t>(Byte(c.r)) << 16 |
         static_cast<uint32_t>(Byte(c.g)) << 8 | Byte(c.b);
}
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}
float Random(uint32_t x, uint32_t y, uint32_t seed) {
  return (Hash(x, y, seed) & 0xFFFFFF) / 16777216.0f;
}

// Value noise on a lattice that wraps every `period` cells, so textures tile.
float Noise(float x, float y, uint32_t seed, int period) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float fx = x - xi, fy = y - yi;
  auto at = [&](int i, int j) {
    const uint32_t u = static_cast<uint32_t>(((i % period) + period) % period);
    const uint32_t v = static_cast<uint32_t>(((j % period) + period) % period);
    return Random(u, v, seed);
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = at(xi, yi) * (1 - sx) + at(xi + 1, yi) * sx;
  const float bottom = at(xi, yi + 1) * (1 - sx) + at(xi + 1, yi + 1) * sx;
  return top * (1 - sy) + bottom * sy;
}
// Fractal sum over five octaves; (u, v) in 0..1 tile the picture.
float Fbm(float u, float v, uint32_t seed, int baseCells) {
  float sum = 0, amplitude = 0.5f, total = 0;
  int cells = baseCells;
  for (int octave = 0; octave < 5; ++octave) {
    sum += amplitude * Noise(u * cells, v * cells, seed + octave, cells);
    total += amplitude;
    amplitude *= 0.5f;
    cells *= 2;
  }
  return sum / total;
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}
// Coverage of a line of half-width w at distance d, one pixel of antialiasing.
float Ink(float d, float w) { return std::clamp(w + 0.5f - d, 0.0f, 1.0f); }

}  // namespace

Picture PaintStarfield(int width, int height) {
  Picture p(width, height);
  for (int y = 0; y < height; ++y) {
    const float latitude = (static_cast<float>(y) + 0.5f) / height * kPi - kPi / 2;
    const float density = std::cos(latitude);  // equal stars per solid angle
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
      // A faint band of dust across the sky, tilted against the equator.
      const float band =
          std::exp(-std::pow((v - 0.5f - 0.12f * std::sin(2 * kPi * u)) * 7.0f, 2.0f));
      const float dust = Fbm(u, v, 11, 8) * band;
      Rgb c = Rgb{0.05f, 0.05f, 0.09f} * dust + Rgb{0.01f, 0.01f, 0.02f};
      const float r = Random(x, y, 7);
      if (r < 0.004f * density * (1 + 3 * band)) {
        const float brightness = 0.35f + 0.65f * std::pow(Random(x, y, 8), 3.0f);
        const float hue = Random(x, y, 9);
        const Rgb tint = hue < 0.2f   ? Rgb{1.0f, 0.8f, 0.6f}
                         : hue < 0.4f ? Rgb{0.7f, 0.8f, 1.0f}
                                      : Rgb{1, 1, 1};
        c = c + tint * brightness;
      }
      p.at(x, y) = Argb(c);
    }
  }
  // A few bright stars with a small halo.
  for (int k = 0; k < 60; ++k) {
    const int cx = static_cast<int>(Random(k, 1, 21) * width);
    const int cy = static_cast<int>((0.15f + 0.7f * Random(k, 2, 21)) * height);
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = ((cx + dx) % width + width) % width, y = std::clamp(cy + dy, 0, height - 1);
        const float fall = std::exp(-(dx * dx + dy * dy) * 0.9f);
        const Rgb c = FromArgb(p.at(x, y)) + Rgb{0.9f, 0.95f, 1.0f} * fall;
        p.at(x, y) = Argb(c);
      }
    }
  }
  return p;
}

Picture PaintNebula(int width, int height) {
  Picture p(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
      // Two clouds: a magenta one ahead and to the left of the start, a teal one behind,
      // shaped by noise and kept thin so the stars show through.
      // Distances across u wrap around, so the clouds meet themselves at the seam.
      auto around = [u](float centre) {
        const float d = std::fabs(u - centre);
        return std::min(d, 1 - d);
      };
      const float cloud1 =
          std::exp(-std::pow(around(0.42f) * 6.0f, 2.0f) - std::pow((v - 0.42f) * 6.0f, 2.0f));
      const float cloud2 =
          std::exp(-std::pow(around(0.8f) * 7.0f, 2.0f) - std::pow((v - 0.58f) * 7.0f, 2.0f));
      const float n = Fbm(u, v, 31, 4);
      // Density fades with the cloud's own falloff, so its edge has no step: below the
      // alpha test's cut (8 of 255) the cloud adds at most 3% of its colour anyway.
      const float a1 = cloud1 * (0.2f + 1.2f * Smooth(0.3f, 0.8f, n));
      const float a2 = cloud2 * (0.2f + 1.2f * Smooth(0.3f, 0.8f, Fbm(u, v, 47, 4)));
      const float alpha = std::clamp((a1 + a2) * 0.5f, 0.0f, 0.55f);
      if (alpha < 0.03f) continue;  // fully transparent: the alpha test drops it
      const Rgb c1 = Mix(Rgb{0.5f, 0.1f, 0.5f}, Rgb{1.0f, 0.5f, 0.8f}, n);
      const Rgb c2 = Mix(Rgb{0.05f, 0.35f, 0.5f}, Rgb{0.4f, 0.9f, 0.9f}, n);
      p.at(x, y) = Argb(Mix(c1, c2, a2 / (a1 + a2 + 1e-6f)), alpha);
    }
  }
  return p;
}

Picture PaintHull(int size, const HullScheme& s) {
  Picture p(size, size);
  const Rgb base = FromArgb(s.base), stripe = FromArgb(s.stripe), trim = FromArgb(s.trim);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      Rgb c = base * (0.85f + 0.3f * Fbm(u, v, s.seed, 8));
      // Markings: two bands across, one along.
      if ((v > 0.58f && v < 0.64f) || (v > 0.68f && v < 0.7f) || (u > 0.2f && u < 0.3f && v > 0.2f))
        c = stripe * (0.9f + 0.2f * Fbm(u, v, s.seed + 5, 16));
      // Panel seams every 32 pixels, offset on alternate rows like plating.
      const int row = y / 32;
      const int px = (x + (row % 2) * 16) % 32, py = y % 32;
      if (px == 0 || py == 0) c = Mix(c, trim, 0.7f);
      // Rivets near the seams.
      if ((px == 3 || px == 29) && py % 8 == 4) c = Mix(c, Rgb{1, 1, 1}, 0.3f);
      p.at(x, y) = Argb(c);
    }
  }
  return p;
}

Picture PaintEngineMetal(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float ribs = 0.75f + 0.25f * std::cos(v * 2 * kPi * 12);  // rings along the nacelle
      Rgb c = Rgb{0.36f, 0.37f, 0.42f} * (ribs * (0.8f + 0.4f * Fbm(u, v, 61, 8)));
      if (v > 0.9f) c = Mix(c, Rgb{0.9f, 0.45f, 0.1f}, (v - 0.9f) * 8);  // heat at the nozzle
      p.at(x, y) = Argb(c);
    }
  }
  return p;
}

Picture PaintGlow(int size, uint32_t core, uint32_t rim) {
  Picture p(size, size);
  const Rgb hot = FromArgb(core), cool = FromArgb(rim);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The glow cones map u around and v along: brightest at v = 0, the nozzle.
      const float v = static_cast<float>(y) / (size - 1);
      const float flicker = 0.85f + 0.15f * Fbm(static_cast<float>(x) / size, v, 71, 4);
      const float heat = (1 - v) * (1 - v) * flicker;
      p.at(x, y) = Argb(Mix(cool * heat, hot, heat * heat));
    }
  }
  return p;
}

Picture PaintCanopyGlass(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      // Frame ribs across the glass, and a soft reflection streak.
      const bool rib = std::fabs(std::fmod(v * 4.0f, 1.0f) - 0.5f) > 0.47f;
      const float streak = std::exp(-std::pow((u - 0.3f - 0.2f * v) * 12.0f, 2.0f));
      Rgb c = Mix(Rgb{0.15f, 0.3f, 0.45f}, Rgb{0.85f, 0.95f, 1.0f}, streak * 0.8f);
      float alpha = 0.55f + 0.35f * streak;
      if (rib) c = Rgb{0.2f, 0.2f, 0.22f}, alpha = 1.0f;
      p.at(x, y) = Argb(c, alpha);
    }
  }
  return p;
}

Picture PaintRock(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float n = Fbm(u, v, 83, 8);
      const float craters = Smooth(0.55f, 0.6f, Fbm(u, v, 89, 4)) * 0.3f;
      p.at(x, y) = Argb(Mix(Rgb{0.25f, 0.22f, 0.2f}, Rgb{0.55f, 0.5f, 0.45f}, n) * (1 - craters));
    }
  }
  return p;
}

Picture PaintCarrierLights(int size) {
  Picture p(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      Rgb c = Rgb{0.12f, 0.13f, 0.16f} * (0.8f + 0.4f * Fbm(u, v, 97, 8));
      // Rows of windows, some dark; a red and a green running light per tile.
      const int wx = x % 8, wy = y % 16;
      if (wx >= 2 && wx <= 5 && wy >= 6 && wy <= 9 && Random(x / 8, y / 16, 101) > 0.25f)
        c = Mix(Rgb{1.0f, 0.85f, 0.5f}, Rgb{0.6f, 0.85f, 1.0f}, Random(x / 8, y / 16, 103));
      if (std::hypot(u - 0.1f, v - 0.05f) < 0.02f) c = Rgb{1.0f, 0.1f, 0.1f};
      if (std::hypot(u - 0.9f, v - 0.05f) < 0.02f) c = Rgb{0.1f, 1.0f, 0.2f};
      p.at(x, y) = Argb(c);
    }
  }
  return p;
}

Picture PaintCockpit() {
  const int w = 640, h = 480;
  Picture p(w, h, 0);
  // The overlay quad maps this picture one to one onto the screen from its top-left corner,
  // and the program's 640 x 480 window has a client area of 624 x 441: rows from 441 down and
  // columns from 624 right are never shown. The instruments sit above that line, and the
  // dashboard rises far enough to hold them.
  auto dashTop = [](float x) { return 352.0f - 30.0f * std::cos(kPi * (x - 320.0f) / 640.0f); };
  const struct Gauge {
    float x, y, r;
    uint32_t colour;
  } gauges[] = {{112, 392, 30, 0xFFE0A040},
                {208, 394, 28, 0xFF60D0FF},
                {432, 394, 28, 0xFF60FF80},
                {528, 392, 30, 0xFFFF6060}};
  const float radarX = 320, radarY = 378, radarR = 40;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      const Rgb metal = Rgb{0.2f, 0.22f, 0.26f} * (0.75f + 0.5f * Fbm(fx / w, fy / h, 5, 16));
      float frame = 0;
      frame = std::max(
          frame, 1 - Smooth(-0.5f, 0.5f, fy - 22.0f - 6.0f * std::cos(kPi * (fx - 320) / 640)));
      frame = std::max(frame, Smooth(-0.5f, 0.5f, fy - dashTop(fx)));
      // Canopy struts from the dashboard's ends to the top bar.
      frame = std::max(frame, Ink(SegmentDistance(fx, fy, 30, 390, 168, 20), 9));
      frame = std::max(frame, Ink(SegmentDistance(fx, fy, 610, 390, 472, 20), 9));
      // Side sills below the struts.
      if (fx < 30 + (390 - fy) * (138.0f / 370.0f) - 9 && fy > 250) frame = 1;
      if (fx > 610 - (390 - fy) * (138.0f / 370.0f) + 9 && fy > 250) frame = 1;
      Rgb c = metal;
      if (frame > 0) {
        // Bevel lines along the dashboard's top edge.
        const float edge = std::fabs(fy - dashTop(fx) - 4);
        if (edge < 1.5f) c = Rgb{0.45f, 0.47f, 0.52f};
        // Gauges: dark faces, coloured rims, ticks and a needle.
        for (const Gauge& g : gauges) {
          const float d = std::hypot(fx - g.x, fy - g.y);
          if (d < g.r) {
            c = Rgb{0.03f, 0.04f, 0.05f};
            const float angle = std::atan2(fy - g.y, fx - g.x);
            const float tick = std::fabs(std::fmod(angle + 2 * kPi, kPi / 6) - kPi / 12);
            if (d > g.r - 7 && tick > kPi / 12 - 0.06f) c = FromArgb(g.colour) * 0.9f;
            const float needle =
                SegmentDistance(fx, fy, g.x, g.y, g.x + (g.r - 8) * std::cos(-2.2f + g.x / 200),
                                g.y + (g.r - 8) * std::sin(-2.2f + g.x / 200));
            c = Mix(c, Rgb{1, 1, 1}, Ink(needle, 1.2f));
          }
          c = Mix(c, FromArgb(g.colour), Ink(std::fabs(d - g.r), 1.5f));
        }
        // Radar scope in the middle: rings, cross and blips.
        const float d = std::hypot(fx - radarX, fy - radarY);
        if (d < radarR) {
          c = Rgb{0.0f, 0.08f, 0.03f};
          if (Ink(std::fabs(d - 13), 0.6f) > 0 || Ink(std::fabs(d - 26), 0.6f) > 0 ||
              std::fabs(fx - radarX) < 0.8f || std::fabs(fy - radarY) < 0.8f)
            c = Rgb{0.1f, 0.6f, 0.25f};
          if (std::hypot(fx - radarX - 14, fy - radarY + 13) < 3 ||
              std::hypot(fx - radarX + 18, fy - radarY - 11) < 3)
            c = Rgb{0.6f, 1.0f, 0.6f};
        }
        c = Mix(c, Rgb{0.5f, 0.55f, 0.6f}, Ink(std::fabs(d - radarR), 2.0f));
        // Warning lamps.
        for (int k = 0; k < 6; ++k) {
          const float lx = 262 + 23.0f * k, ly = 430;
          if (std::hypot(fx - lx, fy - ly) < 4.5f)
            c = k % 3 == 0 ? Rgb{1, 0.3f, 0.2f} : Rgb{0.3f, 0.9f, 0.4f};
        }
        p.at(x, y) = Argb(c, frame);
        continue;
      }
      // Head-up reticle over the open canopy: semi-transparent green.
      const float r = std::hypot(fx - 320, fy - 240);
      float hud = Ink(std::fabs(r - 22), 0.9f);
      hud = std::max(hud, r < 2.0f ? 1.0f : 0.0f);
      if (std::fabs(fy - 240) < 1.0f && r > 30 && r < 48) hud = 1;
      if (std::fabs(fx - 320) < 1.0f && r > 30 && r < 48) hud = 1;
      if (hud > 0) p.at(x, y) = Argb(Rgb{0.3f, 1.0f, 0.4f}, 0.75f * hud);
    }
  }
  return p;
}

Picture PaintSpriteSheet(int size) {
  Picture p(size, size, 0);
  const int cell = size / 4;
  for (int k = 0; k < 8; ++k) {
    const float t = k / 7.0f;
    const int left = (k % 4) * cell, top = (k / 4) * cell;
    // Even the widest wobble (1.2) leaves the cell's edge pixels clear, so neighbouring
    // frames never bleed into each other when the texture is filtered.
    const float radius = cell * (0.26f + 0.13f * std::sqrt(t));
    for (int y = 0; y < cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        const float dx = x + 0.5f - cell / 2.0f, dy = y + 0.5f - cell / 2.0f;
        const float d = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx);
        // Ragged edge: the radius wobbles with noise around the circle.
        const float wobble = 0.75f + 0.45f * Fbm(angle / (2 * kPi) + 0.5f, t * 0.3f, 111, 6);
        const float inside = 1 - Smooth(radius * wobble * 0.6f, radius * wobble, d);
        const float grain = 0.6f + 0.4f * Fbm(static_cast<float>(x) / cell,
                                              static_cast<float>(y) / cell, 120 + k, 4);
        const float heat = inside * grain * (1.25f - 0.55f * t);
        if (heat < 0.03f) continue;
        const Rgb fire = heat > 0.7f
                             ? Mix(Rgb{1, 0.8f, 0.3f}, Rgb{1, 1, 0.9f}, (heat - 0.7f) / 0.4f)
                             : Mix(Rgb{0.5f, 0.1f, 0.02f}, Rgb{1, 0.8f, 0.3f}, heat / 0.7f);
        p.at(left + x, top + y) = Argb(fire * std::min(1.0f, heat * 1.5f), 1.0f);
      }
    }
  }
  // The shot: a bright bolt in its 8 x 8 cell at column 0, row 4.
  const int small = size / 8;
  for (int y = 0; y < small; ++y) {
    for (int x = 0; x < small; ++x) {
      const float d = std::hypot(x + 0.5f - small / 2.0f, y + 0.5f - small / 2.0f) / (small / 2.0f);
      const float glow = std::clamp(1 - d / 0.32f, 0.0f, 1.0f);  // a small bolt, clear at the edge
      if (glow < 0.02f) continue;
      const Rgb c = Mix(Rgb{0.1f, 0.9f, 0.3f}, Rgb{0.8f, 1.0f, 0.8f}, glow * glow);
      p.at(x, 4 * small + y) = Argb(c * std::min(1.0f, glow * 2), 1.0f);
    }
  }
  return p;
}
