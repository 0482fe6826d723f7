// The benchmark scene: a backdrop sphere around the camera, a hull mesh placed three times,
// sprites, a cockpit overlay and text tiles, with procedural textures.
#include "bench_raster_scene.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

constexpr float kPi = 3.14159265f;

// Indices 0, 5, 10 and 15 are where i % 5 is zero, which is the diagonal of a 4 x 4 matrix.
void Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Rotation about y by `angle`, then translation.
void Place(float* m, float angle, float x, float y, float z) {
  // The matrix is used with row vectors on the left, so the translation goes in the last row
  // (m[12..14]). A point (px, py, pz) becomes (c*px + s*pz + x, py + y, -s*px + c*pz + z).
  Identity(m);
  float c = std::cos(angle), s = std::sin(angle);
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

// A UV sphere as a triangle list; `inward` turns its faces and normals to the centre.
std::vector<MeshVertex> Sphere(float radius, int stacks, int slices, bool inward) {
  std::vector<MeshVertex> out;
  auto at = [&](int i, int j) {
    // th runs from 0 at the +y pole to pi at the -y pole. u repeats the texture four times around
    // the sphere and v repeats it twice from top to bottom.
    float th = kPi * float(i) / float(stacks), ph = 2 * kPi * float(j) / float(slices);
    float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
    float sign = inward ? -1.0f : 1.0f;
    return MeshVertex{radius * nx,
                      radius * ny,
                      radius * nz,
                      sign * nx,
                      sign * ny,
                      sign * nz,
                      4.0f * float(j) / float(slices),
                      2.0f * float(i) / float(stacks)};
  };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // When j + 1 equals slices, ph reaches 2 pi and gives the same position as j = 0 but with u
      // = 4, so the texture has no seam.
      MeshVertex a = at(i, j), b = at(i, j + 1), c = at(i + 1, j), d = at(i + 1, j + 1);
      // Clockwise seen from outside (Direct3D's front faces), or from inside when inward.
      if (i != 0) {
        if (inward)
          out.insert(out.end(), {a, c, b});
        else
          out.insert(out.end(), {a, b, c});
      }
      if (i != stacks - 1) {
        if (inward)
          out.insert(out.end(), {b, c, d});
        else
          out.insert(out.end(), {b, d, c});
      }
    }
  return out;
}

std::vector<MeshVertex> Torus(float major, float minor, int rings, int sides) {
  std::vector<MeshVertex> out;
  auto at = [&](int i, int j) {
    float a = 2 * kPi * float(i) / float(rings), b = 2 * kPi * float(j) / float(sides);
    float nx = std::cos(b) * std::cos(a), ny = std::sin(b), nz = std::cos(b) * std::sin(a);
    float r = major + minor * std::cos(b);
    return MeshVertex{r * std::cos(a),
                      minor * ny,
                      r * std::sin(a),
                      nx,
                      ny,
                      nz,
                      2.0f * float(i) / float(rings),
                      float(j) / float(sides)};
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      MeshVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
      // Each cell gives two triangles, so 30 x 25 x 2 = 1500 triangles. At i + 1 = rings the angle
      // reaches 2 pi, which closes the ring.
      out.insert(out.end(), {a, c, b, b, c, d});
    }
  return out;
}

Image Pattern(int w, int h, uint32_t seed, bool alphaHole) {
  Image img{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Red and blue come from mixing x, y and the seed. Green is a plain pattern of the
      // coordinates.
      uint32_t v = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ seed;
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      uint32_t r = (v >> 16) & 0xff, g = ((x * 4) ^ (y * 2)) & 0xff, b = (v >> 8) & 0xff;
      uint32_t a = 0xff;
      if (alphaHole) {
        // Opaque frame, see-through middle, as a cockpit overlay.
        bool border = x < w / 8 || x >= w - w / 8 || y < h / 6 || y >= h - h / 5;
        a = border ? 0xff : 0x00;
      }
      img.argb[size_t(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  return img;
}

void Project(Scene* s) {
  Identity(s->view);
  // A left-handed perspective of 45 degrees, near 1, far 2000.
  float ys = 1.0f / std::tan(kPi / 8), xs = ys * float(s->height) / float(s->width);
  float zn = 1.0f, zf = 2000.0f;
  for (float& v : s->projection) v = 0.0f;
  s->projection[0] = xs;
  s->projection[5] = ys;
  // Depth is zf(z - zn) / (zf - zn) divided by w = z, so z = 1 maps to 0 and z = 2000 maps to 1.
  s->projection[10] = zf / (zf - zn);
  s->projection[11] = 1.0f;
  s->projection[14] = -zn * zf / (zf - zn);
}

std::vector<Image> Images() {
  std::vector<Image> images;
  images.push_back(Pattern(256, 256, 1, false));
  images.push_back(Pattern(256, 256, 2, false));
  Image sprites = Pattern(256, 256, 3, false);
  for (size_t i = 0; i < sprites.argb.size(); ++i)
    sprites.argb[i] = (sprites.argb[i] & 0x00ffffff) | ((i % 3 ? 0xffu : 0x04u) << 24);
  images.push_back(sprites);
  images.push_back(Pattern(512, 512, 4, true));
  Image text = Pattern(64, 16, 5, false);
  for (size_t i = 0; i < text.argb.size(); ++i)
    text.argb[i] = (text.argb[i] & 0x00ffffff) | (((i * 7) % 5 ? 0x00u : 0xffu) << 24);
  images.push_back(text);
  return images;
}

}  // namespace

Scene BuildScene(int width, int height) {
  // The sprite, overlay and text-tile fields are filled here with 40 sprites, the overlay on and
  // 30 text tiles. Project fills view and projection later.
  Scene s{width, height, Images(), {}, {}, 40, true, 30, {}, {}};
  // The backdrop has full emission and no diffuse, so lighting does not change its colour. The
  // hull is mostly diffuse and is drawn in five parts.
  Mesh backdrop{Sphere(800.0f, 32, 32, true), 4, {1, 1, 1}, {0, 0, 0}, 0};
  Mesh hull{Torus(10.0f, 4.0f, 30, 25), 5, {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 1};
  s.meshes = {backdrop, hull};
  // Spin 0 keeps the backdrop unturned at the origin, around the camera. The three hulls stand at
  // depths 70, 250 and 300.
  s.spins = {{0, 0.0f, 0, 0, 0},
             {1, 0.01f, 0.0f, 0.0f, 70.0f},
             {1, -0.01f, -60.0f, 10.0f, 250.0f},
             {1, 0.02f, 70.0f, -15.0f, 300.0f}};
  Project(&s);
  return s;
}

Scene BuildManyTriangles(int width, int height) {
  Scene s{width, height, Images(), {}, {}, 0, false, 0, {}, {}};
  // 1,500 triangles a hull, 70 hulls: each triangle covers about a pixel at 624 x 441.
  s.meshes = {{Torus(10.0f, 4.0f, 30, 25), 1, {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 1}};
  // The grid is 7 x 10 with a spacing of 45, all at depth 400. Rates cycle through 0.003 x 1 to 7,
  // and 70 hulls x 1500 gives 105,000 triangles.
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 10; ++col)
      s.spins.push_back({0, 0.003f * float(1 + (row * 10 + col) % 7), 45.0f * (float(col) - 4.5f),
                         45.0f * (float(row) - 3.0f), 400.0f});
  Project(&s);
  return s;
}

std::vector<Placement> Scene::Placements(int frame) const {
  // Placements are returned one per spin, in the same order as spins.
  std::vector<Placement> out(spins.size());
  for (size_t i = 0; i < spins.size(); ++i) {
    const Spin& sp = spins[i];
    out[i].mesh = sp.mesh;
    Place(out[i].world, sp.rate * float(frame), sp.x, sp.y, sp.z);
  }
  return out;
}

std::vector<float> Scene::SpritePositions(int frame) const {
  std::vector<float> out;
  for (int i = 0; i < sprites; ++i) {
    // With 40 sprites, depth runs from 60 to 177.
    float t = 0.1f * float(i) + 0.02f * float(frame);
    out.insert(out.end(),
               {30.0f * std::sin(t * 1.7f), 20.0f * std::cos(t * 1.3f), 60.0f + 3.0f * float(i)});
  }
  return out;
}

std::vector<int> Scene::TextTiles() const {
  std::vector<int> out;
  // Tiles sit in five columns 66 pixels apart and rows 16 pixels apart. With 30 tiles, the last
  // tile is at (274, 90).
  for (int i = 0; i < textTiles; ++i) out.insert(out.end(), {10 + (i % 5) * 66, 10 + (i / 5) * 16});
  return out;
}

int Scene::Triangles() const {
  int n = 0;
  for (const Spin& sp : spins) n += int(meshes[size_t(sp.mesh)].vertices.size() / 3);
  // Each sprite, overlay and text tile is a quad of two triangles. BuildScene gives 1984 + 4500 +
  // 80 + 2 + 60 = 6626.
  return n + 2 * sprites + (overlay ? 2 : 0) + 2 * textTiles;
}

Agreement Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                  int height, int tolerance) {
  const size_t w = size_t(width), h = size_t(height);
  // Mismatched sizes or an empty picture give zero for both shares.
  if (a.size() != w * h || b.size() != w * h || a.empty()) return {};
  // Tiles are counted with rounding up, so 624 x 441 gives 10 x 7 tiles. Edge tiles keep their own
  // smaller pixel count.
  const size_t across = (w + kTile - 1) / kTile;
  std::vector<size_t> close(across * ((h + kTile - 1) / kTile)), count(close.size());
  size_t total = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      bool near = true;
      // Shifts 0, 8 and 16 compare blue, green and red, and the top byte is ignored. With
      // tolerance 2, a difference of 3 in any channel makes the pixel not near.
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a[y * w + x] >> shift) & 0xff) - int((b[y * w + x] >> shift) & 0xff);
        near = near && d <= tolerance && -d <= tolerance;
      }
      const size_t tile = y / kTile * across + x / kTile;
      ++count[tile];
      close[tile] += near ? 1 : 0;
      total += near ? 1 : 0;
    }
  // worstTile starts at 1 and takes the minimum over tiles. Rounding up means no tile is empty, so
  // count[t] is never zero.
  Agreement result{double(total) / double(w * h), 1.0};
  for (size_t t = 0; t < close.size(); ++t)
    result.worstTile = std::min(result.worstTile, double(close[t]) / double(count[t]));
  return result;
}

}  // namespace bench
