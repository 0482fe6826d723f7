// The benchmark scene: a backdrop sphere around the camera, a hull mesh placed three times,
// sprites, a cockpit overlay and text tiles, with procedural textures.
#include "bench_raster_scene.h"

#include <cmath>

namespace bench {
namespace {

constexpr float kPi = 3.14159265f;

void Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Rotation about y by `angle`, then translation.
void Place(float* m, float angle, float x, float y, float z) {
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
      out.insert(out.end(), {a, c, b, b, c, d});
    }
  return out;
}

Image Pattern(int w, int h, uint32_t seed, bool alphaHole) {
  Image img{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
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

}  // namespace

Scene BuildScene() {
  Scene s;
  s.images.push_back(Pattern(256, 256, 1, false));
  s.images.push_back(Pattern(256, 256, 2, false));
  Image sprites = Pattern(256, 256, 3, false);
  for (size_t i = 0; i < sprites.argb.size(); ++i)
    sprites.argb[i] = (sprites.argb[i] & 0x00ffffff) | ((i % 3 ? 0xffu : 0x04u) << 24);
  s.images.push_back(sprites);
  s.images.push_back(Pattern(512, 512, 4, true));
  Image text = Pattern(64, 16, 5, false);
  for (size_t i = 0; i < text.argb.size(); ++i)
    text.argb[i] = (text.argb[i] & 0x00ffffff) | (((i * 7) % 5 ? 0x00u : 0xffu) << 24);
  s.images.push_back(text);

  Mesh backdrop{Sphere(800.0f, 32, 32, true), 4, {1, 1, 1}, {0, 0, 0}, 0};
  Mesh hull{Torus(10.0f, 4.0f, 30, 25), 5, {0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 1};
  s.meshes = {backdrop, hull};

  Identity(s.view);
  // A left-handed perspective of 45 degrees, near 1, far 2000.
  float ys = 1.0f / std::tan(kPi / 8), xs = ys * float(kHeight) / float(kWidth);
  float zn = 1.0f, zf = 2000.0f;
  for (float& v : s.projection) v = 0.0f;
  s.projection[0] = xs;
  s.projection[5] = ys;
  s.projection[10] = zf / (zf - zn);
  s.projection[11] = 1.0f;
  s.projection[14] = -zn * zf / (zf - zn);
  return s;
}

std::vector<Placement> Scene::Placements(int frame) const {
  std::vector<Placement> out(4);
  out[0].mesh = 0;
  Identity(out[0].world);
  float a = 0.01f * float(frame);
  out[1].mesh = 1;
  Place(out[1].world, a, 0.0f, 0.0f, 70.0f);
  out[2].mesh = 1;
  Place(out[2].world, -a, -60.0f, 10.0f, 250.0f);
  out[3].mesh = 1;
  Place(out[3].world, 2 * a, 70.0f, -15.0f, 300.0f);
  return out;
}

std::vector<float> Scene::SpritePositions(int frame) const {
  std::vector<float> out;
  for (int i = 0; i < 40; ++i) {
    float t = 0.1f * float(i) + 0.02f * float(frame);
    out.insert(out.end(),
               {30.0f * std::sin(t * 1.7f), 20.0f * std::cos(t * 1.3f), 60.0f + 3.0f * float(i)});
  }
  return out;
}

std::vector<int> Scene::TextTiles() const {
  std::vector<int> out;
  for (int i = 0; i < 30; ++i) out.insert(out.end(), {10 + (i % 5) * 66, 10 + (i / 5) * 16});
  return out;
}

}  // namespace bench
