// The program's models, built from parametric shapes. Craft coordinates: nose along +z, up
// along +y, right along +x, origin at the pilot's seat (the cockpit camera sits at z = 1,
// inside the fuselage and canopy, so their inner faces are culled and nothing blocks the
// view).
#include "models.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// A material lit at `diffuse`, glowing when self-lit, with a picture. Every material has
// one: untextured, an object would take the material's zero diffuse alpha and the frame's
// alpha test would drop it.
Material Make(const char* name, float diffuse, bool selfIllum, const char* bitmap) {
  Material m;
  m.name = name;
  m.diffuse = {diffuse, diffuse, diffuse};
  m.ambient = m.diffuse;
  m.selfIllum = selfIllum;
  m.bitmap = bitmap;
  return m;
}

// (z, radius) pairs from z0 to z1, closer together at the ends where the shape turns.
std::vector<std::pair<float, float>> Profile(float z0, float z1, int rings,
                                             float (*radius)(float)) {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i <= rings; ++i) {
    const float z = 0.5f * (z0 + z1) - 0.5f * (z1 - z0) * std::cos(kPi * i / rings);
    points.push_back({z, radius(z)});
  }
  return points;
}

Object Part(const char* name, int lod, int material) {
  Object o;
  o.name = name;
  o.lod = lod;
  o.material = material;
  return o;
}

void AddLathe(Object& o, Vec3 centre, std::vector<std::pair<float, float>> profile, float sx,
              float sy, int around, float uScale, float vScale) {
  Surface s = Lathe(centre, std::move(profile), sx, sy, around);
  s.uScale = uScale;
  s.vScale = vScale;
  AddSurface(o, s);
}

// A tapered slab from a root section to a tip section: chord (back z, front z), centre
// height and thickness at each end. Used for wings, fins and canards.
void AddSlab(Object& o, Vec3 root, float rootBack, float rootFront, float rootThick, Vec3 tip,
             float tipBack, float tipFront, float tipThick, bool vertical) {
  auto section = [&](Vec3 c, float back, float front, float thick, Vec3* out) {
    const Vec3 t = vertical ? Vec3{thick / 2, 0, 0} : Vec3{0, thick / 2, 0};
    out[0] = Vec3{c.x, c.y, back} - t;
    out[1] = Vec3{c.x, c.y, front} - t;
    out[2] = Vec3{c.x, c.y, front} + t;
    out[3] = Vec3{c.x, c.y, back} + t;
  };
  Vec3 corners[8];
  section(root, rootBack, rootFront, rootThick, corners);
  section(tip, tipBack, tipFront, tipThick, corners + 4);
  AddHexahedron(o, corners, 0.35f);
}

// Boxes for the hit tests: one per solid part of the finest level and per shared part,
// the part's extent with a small margin; glows are left out.
void AddBoxes(Model& m) {
  for (const Object& o : m.objects) {
    if (o.lod > 1 || o.name[0] == 'B' || o.vertices.empty()) continue;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const Vertex& v : o.vertices) {
      lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
      hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
    }
    const Vec3 margin{0.05f, 0.05f, 0.05f};
    m.boxes.push_back({o.name.size() >= 3 ? o.name : o.name + "box", lo - margin, hi + margin});
  }
}

// Radii: the larger encloses every vertex and box corner with a little room; the smaller
// is the least half-extent of the boxes taken together.
void SetRadii(Model& m) {
  float r = FarthestVertex(m);
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const Box& b : m.boxes) {
    for (int k = 0; k < 8; ++k) {
      const Vec3 c{k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z};
      r = std::max(r, Length(c));
    }
    lo = {std::min(lo.x, b.min.x), std::min(lo.y, b.min.y), std::min(lo.z, b.min.z)};
    hi = {std::max(hi.x, b.max.x), std::max(hi.y, b.max.y), std::max(hi.z, b.max.z)};
  }
  m.maxRadius = std::ceil(r * 1.02f * 100.0f) / 100.0f;
  const Vec3 half = (hi - lo) * 0.5f;
  m.minRadius = m.boxes.empty() ? 0 : std::min({half.x, half.y, half.z});
}

float FuselageRadius(float z) {
  // Pointed nose, blunt tail; z from -3.3 to 3.8.
  if (z >= 0.2f) {
    const float u = (z - 0.2f) / 3.6f;
    return 0.78f * std::sqrt(std::max(0.0f, 1 - u * u));
  }
  const float u = (0.2f - z) / 3.5f;
  return 0.78f * std::sqrt(std::max(0.0f, 1 - u * u * u * u));
}
float CanopyRadius(float z) {
  const float u = (z - 0.6f) / 1.35f;
  return 0.5f * std::sqrt(std::max(0.0f, 1 - u * u));
}

float CarrierHullRadius(float z) {
  // Rounded stern at -20, a slight belly amidships, a long bow to 22.
  if (z < -19.0f) return 5.5f * std::sqrt(std::max(0.0f, z + 20.0f));
  if (z < 10.0f) return 5.5f + 1.0f * std::sin((z + 19.0f) / 29.0f * kPi);
  return 5.5f * std::sqrt(std::max(0.0f, 1 - std::pow((z - 10.0f) / 12.0f, 2.0f)));
}
float PodRadius(float z) {
  // A flat-sided capsule from -16.5 to 6.5.
  const float u = (z + 5.0f) / 11.5f;
  return 1.6f * std::pow(std::max(0.0f, 1 - std::pow(std::fabs(u), 6.0f)), 0.5f);
}

struct FighterDesign {
  const char* hullBitmap;
  float engineX, engineY, engineRadius;
  bool twinFins, canards;
  // Wing: root x, root chord, tip x, tip chord, tip height.
  float rootX, rootBack, rootFront, tipX, tipBack, tipFront, tipY;
};

// Detail per level: rings along the fuselage, segments around it.
struct Detail {
  int fuselageRings, fuselageAround, canopyRings, canopyAround, engineAround;
};
constexpr Detail kDetail[3] = {{16, 20, 8, 14, 14}, {8, 10, 4, 8, 8}, {4, 6, 2, 6, 6}};

Model BuildFighter(const FighterDesign& d) {
  Model m;
  m.materials = {Make("hull", 0.5f, true, d.hullBitmap), Make("engine", 0.5f, true, "engine.bmp"),
                 Make("canopy", 0.4f, true, "canopy.png"), Make("exhaust", 0.0f, true, "glow.ppm")};
  for (int level = 1; level <= 3; ++level) {
    const Detail& k = kDetail[level - 1];
    Object body = Part("fuselage", level, 0);
    AddLathe(body, {0, 0, 0}, Profile(-3.3f, 3.8f, k.fuselageRings, FuselageRadius), 1.0f, 0.8f,
             k.fuselageAround, 2, 2);
    m.objects.push_back(body);
    Object canopy = Part("canopy", level, 2);
    AddLathe(canopy, {0, 0.3f, 0}, Profile(-0.75f, 1.95f, k.canopyRings, CanopyRadius), 0.8f, 1.1f,
             k.canopyAround, 1, 1);
    m.objects.push_back(canopy);
    for (int side = -1; side <= 1; side += 2) {
      Object engine = Part(side < 0 ? "engine_left" : "engine_right", level, 1);
      const float r = d.engineRadius;
      std::vector<std::pair<float, float>> profile = {{-3.5f, 0.0f},      {-3.5f, r * 0.75f},
                                                      {-3.2f, r * 0.95f}, {-1.6f, r},
                                                      {-0.9f, r * 0.85f}, {-0.9f, 0.0f}};
      if (level == 3) profile = {{-3.5f, 0.0f}, {-3.5f, r * 0.8f}, {-1.2f, r}, {-1.2f, 0.0f}};
      AddLathe(engine, {side * d.engineX, d.engineY, 0}, profile, 1, 1, k.engineAround, 1, 1);
      m.objects.push_back(engine);
    }
  }
  // Guns under the wings, finest level only.
  for (int side = -1; side <= 1; side += 2) {
    Object gun = Part(side < 0 ? "gun_left" : "gun_right", 1, 1);
    const float x = side * (d.rootX + d.tipX) * 0.5f;
    AddBoxSolid(gun, {x - 0.06f, -0.38f, -1.6f}, {x + 0.06f, -0.26f, 1.4f}, 0.5f);
    m.objects.push_back(gun);
  }
  // Shared at every level: wings, fins, canards.
  for (int side = -1; side <= 1; side += 2) {
    Object wing = Part(side < 0 ? "wing_left" : "wing_right", 0, 0);
    AddSlab(wing, {side * d.rootX, -0.2f, 0}, d.rootBack, d.rootFront, 0.18f,
            {side * d.tipX, d.tipY, 0}, d.tipBack, d.tipFront, 0.06f, false);
    m.objects.push_back(wing);
    if (d.canards) {
      Object canard = Part(side < 0 ? "canard_left" : "canard_right", 0, 0);
      AddSlab(canard, {side * 0.45f, -0.05f, 0}, 1.7f, 2.5f, 0.08f, {side * 1.5f, 0.0f, 0}, 1.6f,
              2.0f, 0.04f, false);
      m.objects.push_back(canard);
    }
  }
  if (d.twinFins) {
    for (int side = -1; side <= 1; side += 2) {
      Object fin = Part(side < 0 ? "fin_left" : "fin_right", 0, 0);
      AddSlab(fin, {side * 0.85f, 0.05f, 0}, -3.2f, -1.8f, 0.08f, {side * 1.35f, 1.25f, 0}, -3.4f,
              -2.7f, 0.04f, true);
      m.objects.push_back(fin);
    }
  } else {
    Object fin = Part("fin", 0, 0);
    AddSlab(fin, {0, 0.4f, 0}, -3.1f, -1.4f, 0.1f, {0, 1.75f, 0}, -3.4f, -2.6f, 0.04f, true);
    m.objects.push_back(fin);
  }
  AddBoxes(m);
  // Engine glows last: additive, self-lit, at every level, so the sprites drawn after the
  // crafts take their emissive colour.
  for (int side = -1; side <= 1; side += 2) {
    Object glow = Part(side < 0 ? "Bglow_left" : "Bglow_right", 0, 3);
    const float r = d.engineRadius;
    AddLathe(glow, {side * d.engineX, d.engineY, 0},
             {{-3.45f, r * 0.8f}, {-4.0f, r * 0.55f}, {-4.9f, 0.0f}}, 1, 1, 10, 1, 1);
    m.objects.push_back(glow);
  }
  SetRadii(m);
  return m;
}

}  // namespace

Model BuildFighter1() {
  return BuildFighter({"hull1.tga", 0.72f, -0.22f, 0.33f, false, false, 0.55f, -2.4f, 0.4f, 3.4f,
                       -2.6f, -1.5f, -0.05f});
}

Model BuildFighter2() {
  return BuildFighter({"hull2.tga", 1.15f, -0.18f, 0.38f, true, true, 0.6f, -3.1f, 1.0f, 3.1f,
                       -3.3f, -2.5f, -0.25f});
}

Model BuildBackdrop() {
  Model m;
  m.materials = {Make("starfield", 0.3f, true, "starfield.dds"),
                 Make("nebula", 0.3f, true, "nebula.png")};
  // The sky is lit evenly: every normal faces the scene's one light (direction 1, -1, 1),
  // so emissive 0.7 plus diffuse 0.3 shows the pictures at full brightness everywhere.
  const Vec3 towardLight = Normalised({-1, 1, -1});
  const struct {
    const char* name;
    int material;
    float radius;
    int along, around;
  } layers[] = {// Even stars need few facets; the clouds' soft edges need more.
                {"stars", 0, 800.0f, 12, 24},
                {"nebula", 1, 780.0f, 18, 36}};
  for (const auto& layer : layers) {
    Object o = Part(layer.name, 0, layer.material);
    Surface s;
    const float radius = layer.radius;
    s.at = [radius](float u, float t) {
      const float polar = u * kPi, around = t * 2 * kPi;
      return Vec3{radius * std::sin(polar) * std::cos(around), radius * std::cos(polar),
                  radius * std::sin(polar) * std::sin(around)};
    };
    s.inside = [](float) { return Vec3{}; };
    s.along = layer.along;
    s.around = layer.around;
    s.inward = true;
    // The star picture goes twice around the sky, for square texels of about 2.5 units at
    // the horizon: stars about two pixels across rather than blocks.
    s.uScale = layer.material == 0 ? 2.0f : 1.0f;
    AddSurface(o, s);
    for (Vertex& v : o.vertices) v.n = towardLight;
    m.objects.push_back(o);
  }
  m.maxRadius = 800.0f;
  m.minRadius = 780.0f;
  return m;
}

Model BuildCarrier() {
  Model m;
  m.materials = {Make("hqhull", 0.5f, true, "hqhull.jpg"),
                 Make("hqlights", 0.3f, true, "hqlights.dds"),
                 Make("engine", 0.5f, true, "engine.bmp"), Make("exhaust", 0.0f, true, "glow.ppm")};
  const struct {
    int rings, around, podAround, engineAround;
  } detail[3] = {{20, 16, 12, 12}, {10, 8, 8, 8}, {5, 6, 5, 6}};
  for (int level = 1; level <= 3; ++level) {
    const auto& k = detail[level - 1];
    Object body = Part("hull", level, 0);
    AddLathe(body, {0, 0, 0}, Profile(-20.0f, 22.0f, k.rings, CarrierHullRadius), 1.0f, 0.55f,
             k.around, 4, 8);
    m.objects.push_back(body);
    for (int side = -1; side <= 1; side += 2) {
      Object p = Part(side < 0 ? "pod_left" : "pod_right", level, 2);
      AddLathe(p, {side * 8.0f, -1.5f, 0}, Profile(-16.5f, 6.5f, k.rings / 2, PodRadius), 1, 1,
               k.podAround, 1, 4);
      m.objects.push_back(p);
    }
    for (int e = -1; e <= 1; ++e) {
      Object engine = Part("engine", level, 2);
      AddLathe(engine, {e * 3.2f, 0, 0},
               {{-23.0f, 0.0f}, {-23.0f, 1.1f}, {-22.0f, 1.4f}, {-18.0f, 1.4f}, {-18.0f, 0.0f}}, 1,
               1, k.engineAround, 1, 1);
      m.objects.push_back(engine);
    }
  }
  // Masts on the tower, finest level only.
  Object mast = Part("mast", 1, 2);
  AddBoxSolid(mast, {2.9f, 8.0f, -5.2f}, {3.1f, 11.0f, -5.0f}, 0.5f);
  AddBoxSolid(mast, {2.2f, 9.5f, -5.2f}, {3.8f, 9.7f, -5.0f}, 0.5f);
  m.objects.push_back(mast);
  // Shared at every level: flight deck, pylons, tower, window bands.
  Object deck = Part("deck", 0, 0);
  AddBoxSolid(deck, {-4.5f, 3.2f, -14.0f}, {4.5f, 3.8f, 18.0f}, 0.12f);
  for (int side = -1; side <= 1; side += 2)
    AddBoxSolid(deck, {side < 0 ? -8.0f : 4.5f, -1.8f, -9.0f},
                {side < 0 ? -4.5f : 8.0f, -1.2f, 0.0f}, 0.12f);
  m.objects.push_back(deck);
  Object tower = Part("tower", 0, 0);
  AddBoxSolid(tower, {2.0f, 3.8f, -9.0f}, {4.0f, 7.0f, -2.0f}, 0.15f);
  const Vec3 bridge[8] = {{1.6f, 7.0f, -9.5f}, {1.6f, 7.0f, -1.2f}, {4.4f, 7.0f, -1.2f},
                          {4.4f, 7.0f, -9.5f}, {1.9f, 8.0f, -9.0f}, {1.9f, 8.0f, -2.0f},
                          {4.1f, 8.0f, -2.0f}, {4.1f, 8.0f, -9.0f}};
  AddHexahedron(tower, bridge, 0.15f);
  m.objects.push_back(tower);
  Object windows = Part("windows", 0, 1);
  for (int side = -1; side <= 1; side += 2)
    AddBoxSolid(windows, {side < 0 ? -6.75f : 6.35f, -0.8f, -14.0f},
                {side < 0 ? -6.35f : 6.75f, 0.8f, 8.0f}, 0.06f);
  AddBoxSolid(windows, {1.5f, 7.05f, -9.7f}, {4.5f, 7.6f, -1.0f}, 0.12f);
  m.objects.push_back(windows);
  AddBoxes(m);
  for (int e = -1; e <= 1; ++e) {
    Object glow = Part("Bglow", 0, 3);
    AddLathe(glow, {e * 3.2f, 0, 0}, {{-22.95f, 1.2f}, {-24.5f, 0.8f}, {-27.0f, 0.0f}}, 1, 1, 12, 1,
             1);
    m.objects.push_back(glow);
  }
  SetRadii(m);
  return m;
}

Model BuildAsteroids() {
  Model m;
  m.materials = {Make("rock", 0.8f, false, "rock.jpg")};
  const struct {
    Vec3 centre;
    float radius;
    unsigned seed;
  } rocks[] = {{{0, 0, 0}, 6.0f, 1},
               {{14, 3, -5}, 3.5f, 2},
               {{-11, -4, 6}, 4.0f, 3},
               {{5, 9, 12}, 2.5f, 4},
               {{-6, 7, -13}, 3.0f, 5}};
  for (const auto& rock : rocks) {
    Object o = Part("rock", 0, 0);
    Surface s;
    const Vec3 c = rock.centre;
    const float r = rock.radius;
    const unsigned seed = rock.seed;
    s.at = [c, r, seed](float u, float t) {
      const float polar = u * kPi, around = t * 2 * kPi;
      // Lumps: a few low harmonics, identical at t = 0 and t = 1 so the seam closes, and
      // fading at the poles so each pole stays one point.
      const float lump =
          1 + std::sin(polar) * (0.18f * std::sin(3 * around + seed) * std::sin(2 * polar + seed) +
                                 0.1f * std::cos(5 * around + 2.0f * seed) * std::sin(4 * polar));
      return Vec3{c.x + r * lump * std::sin(polar) * std::cos(around),
                  c.y + r * 0.8f * lump * std::cos(polar),
                  c.z + r * lump * std::sin(polar) * std::sin(around)};
    };
    s.inside = [c](float) { return c; };
    s.along = 6;
    s.around = 10;
    AddSurface(o, s);
    m.objects.push_back(o);
  }
  AddBoxes(m);
  SetRadii(m);
  return m;
}
