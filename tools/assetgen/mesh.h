// Model building for the asset generator: materials, objects of triangle-list vertices at a
// detail level, boxes, a few parametric shapes, and the writer of ".QM" text.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalised(Vec3 a) {
  const float l = Length(a);
  return l > 0 ? a * (1.0f / l) : Vec3{0, 1, 0};
}

struct Vertex {
  Vec3 p, n;
  float u = 0, v = 0;
};

struct Material {
  std::string name;  // at most 19 characters
  Vec3 ambient, diffuse;
  bool selfIllum = false;
  std::string bitmap;  // image file in the run directory
};

struct Object {
  std::string name;  // at most 19 characters; a leading 'B' draws additively
  int lod = 0;       // 0: every level; 1..3: that level only
  int material = 0;
  std::vector<Vertex> vertices;  // triangle list
};

struct Box {
  std::string type;  // three or more characters: the third is what a hit reports
  Vec3 min, max;
};

struct Model {
  std::vector<Material> materials;
  std::vector<Object> objects;
  std::vector<Box> boxes;
  float minRadius = 0;
  float maxRadius = 0;
};

// Appends a triangle wound so that it is a front face (clockwise on screen under the
// device's default counter-clockwise culling) for a viewer on the side `facing` points to:
// in this left-handed space that means Cross(b - a, c - a) points along `facing`.
void AddFace(Object& object, const Vertex& a, const Vertex& b, const Vertex& c, Vec3 facing);

// A parametric surface F(s, t), s and t in 0..1, cut into `along` x `around` quads. Normals
// come from the surface's derivatives and point away from inside(s) (a point on the inside,
// e.g. the axis); texture coordinates are (t * uScale, s * vScale). With `inward` the
// faces and normals point to the inside instead (a backdrop seen from within).
struct Surface {
  std::function<Vec3(float s, float t)> at;
  std::function<Vec3(float s)> inside;
  int along = 8;
  int around = 8;
  float uScale = 1, vScale = 1;
  bool inward = false;
};
void AddSurface(Object& object, const Surface& surface);

// A solid of revolution about the z axis through `centre`: `profile` holds (z, radius)
// pairs from back to front; the cross-section is an ellipse of half-widths radius * sx and
// radius * sy.
Surface Lathe(Vec3 centre, std::vector<std::pair<float, float>> profile, float sx, float sy,
              int around);

// A six-sided solid from eight corners (0-3 one end, 4-7 the other, in matching order),
// flat-shaded; texture coordinates are planar, `uvScale` per model unit.
void AddHexahedron(Object& object, const Vec3 corners[8], float uvScale);
void AddBoxSolid(Object& object, Vec3 min, Vec3 max, float uvScale);

// Enclosing radius of every vertex about the origin.
float FarthestVertex(const Model& model);

// ".QM" text: totals, extent, radii, materials, objects and boxes.
std::string QmText(const Model& model);
bool WriteQm(const std::string& path, const Model& model, std::string* error);
