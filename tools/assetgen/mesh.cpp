// Model building for the asset generator and the ".QM" text writer.
#include "mesh.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
  // Each formatted piece must fit in 255 characters, because vsnprintf cuts anything longer; names
  // and reals are therefore joined with += rather than passed through here.
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

// Fixed five decimals keep the text short and the output identical from run to run.
std::string Real(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.5f", static_cast<double>(v));
  // A tiny negative value such as -0.000003 prints as "-0.00000"; mapping it to "0.00000" keeps
  // equal values textually equal.
  if (std::string(text) == "-0.00000") return "0.00000";
  return text;
}
std::string Reals(Vec3 v) { return Real(v.x) + " " + Real(v.y) + " " + Real(v.z); }

}  // namespace

void AddFace(Object& object, const Vertex& a, const Vertex& b, const Vertex& c, Vec3 facing) {
  // A triangle with an edge shorter than the file's five decimals (at a pole, where a ring
  // collapses to a point) would be written degenerate: leave it out.
  const float shortest = std::min({Length(b.p - a.p), Length(c.p - b.p), Length(a.p - c.p)});
  if (shortest < 1e-4f) return;
  // The unnormalised face normal; swapping b and c flips its sign. For a = (0,0,0), b = (1,0,0), c
  // = (0,1,0) it is (0,0,1), so with facing (0,0,-1) the dot is -1 and the triangle is stored as
  // a, c, b.
  const Vec3 n = Cross(b.p - a.p, c.p - a.p);
  object.vertices.push_back(a);
  if (Dot(n, facing) >= 0) {
    object.vertices.push_back(b);
    object.vertices.push_back(c);
  } else {
    object.vertices.push_back(c);
    object.vertices.push_back(b);
  }
}

void AddSurface(Object& object, const Surface& surface) {
  // Step of the central differences in s and t.
  const float h = 1e-3f;
  auto vertex = [&](int i, int j) {
    const float s = static_cast<float>(i) / surface.along;
    const float t = static_cast<float>(j) / surface.around;
    Vertex v;
    v.p = surface.at(s, t);
    // Derivatives away from the poles, where the ring collapses to a point.
    const float sd = std::clamp(s, 2 * h, 1 - 2 * h);
    const Vec3 ds = surface.at(sd + h, t) - surface.at(sd - h, t);
    const Vec3 dt = surface.at(sd, t + h) - surface.at(sd, t - h);
    Vec3 n = Normalised(Cross(ds, dt));
    // The sign of Cross(ds, dt) depends on which way the parameters run, so the normal is turned
    // to point away from the inside point.
    if (Dot(n, surface.at(sd, t) - surface.inside(sd)) < 0) n = n * -1.0f;
    v.n = surface.inward ? n * -1.0f : n;
    v.u = t * surface.uScale;
    v.v = s * surface.vScale;
    return v;
  };
  // One quad per grid cell, split along the a-c diagonal; each triangle faces along the sum of its
  // corner normals, so an inward surface is also wound inward.
  for (int i = 0; i < surface.along; ++i) {
    for (int j = 0; j < surface.around; ++j) {
      const Vertex a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1),
                   d = vertex(i, j + 1);
      AddFace(object, a, b, c, a.n + b.n + c.n);
      AddFace(object, a, c, d, a.n + c.n + d.n);
    }
  }
}

Surface Lathe(Vec3 centre, std::vector<std::pair<float, float>> profile, float sx, float sy,
              int around) {
  auto radius = [profile](float s) {
    // Piecewise linear in s over the profile points.
    const float f = s * static_cast<float>(profile.size() - 1);
    const size_t k = std::min(static_cast<size_t>(f), profile.size() - 2);
    const float w = f - static_cast<float>(k);
    return std::pair<float, float>{profile[k].first * (1 - w) + profile[k + 1].first * w,
                                   profile[k].second * (1 - w) + profile[k + 1].second * w};
  };
  Surface surface;
  surface.at = [=](float s, float t) {
    const auto [z, r] = radius(std::clamp(s, 0.0f, 1.0f));
    // A full turn in t, so t = 0 and t = 1 give the same ring and the seam closes.
    const float angle = t * 6.2831853f;
    return Vec3{centre.x + r * sx * std::cos(angle), centre.y + r * sy * std::sin(angle),
                centre.z + z};
  };
  // The middle of the axis is inside every convex solid of revolution, caps included.
  const float middle = 0.5f * (profile.front().first + profile.back().first);
  surface.inside = [=](float) { return Vec3{centre.x, centre.y, centre.z + middle}; };
  // One band of quads per profile segment, so s = i / along falls exactly on profile point i.
  surface.along = static_cast<int>(profile.size() - 1);
  surface.around = around;
  return surface;
}

void AddHexahedron(Object& object, const Vec3 c[8], float uvScale) {
  Vec3 centroid;
  for (int i = 0; i < 8; ++i) centroid = centroid + c[i] * 0.125f;
  static const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                   {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& face : kFaces) {
    Vec3 mid;
    for (int k : face) mid = mid + c[k] * 0.25f;
    // Direction from the solid's centroid to the face's middle, used to turn the normal outward.
    const Vec3 out = mid - centroid;
    Vec3 n = Normalised(Cross(c[face[1]] - c[face[0]], c[face[2]] - c[face[0]]));
    // When the first three corners are collinear, the other triangle of the quad gives the normal.
    if (Length(Cross(c[face[1]] - c[face[0]], c[face[2]] - c[face[0]])) < 1e-9f)
      n = Normalised(Cross(c[face[2]] - c[face[0]], c[face[3]] - c[face[0]]));
    if (Dot(n, out) < 0) n = n * -1.0f;
    // Planar mapping on the two axes the face spans most.
    const bool xMajor = std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z);
    const bool yMajor = !xMajor && std::fabs(n.y) >= std::fabs(n.z);
    Vertex v[4];
    for (int k = 0; k < 4; ++k) {
      const Vec3 p = c[face[k]];
      v[k].p = p;
      v[k].n = n;
      v[k].u = (xMajor ? p.z : p.x) * uvScale;
      v[k].v = (yMajor ? p.z : p.y) * uvScale;
    }
    // Passing the outward normal as `facing` winds both triangles outward whatever order the
    // corners come in.
    AddFace(object, v[0], v[1], v[2], n);
    AddFace(object, v[0], v[2], v[3], n);
  }
}

void AddBoxSolid(Object& object, Vec3 lo, Vec3 hi, float uvScale) {
  // Corners 0-3 lie at lo.z and 4-7 at hi.z in the same x, y order, as AddHexahedron expects.
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                     {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                     {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  AddHexahedron(object, c, uvScale);
}

float FarthestVertex(const Model& model) {
  // Starts at zero, so a model without vertices gives radius 0.
  float r = 0;
  for (const Object& o : model.objects)
    for (const Vertex& v : o.vertices) r = std::max(r, Length(v.p));
  return r;
}

std::string QmText(const Model& model) {
  size_t totalVertices = 0, totalFaces = 0;
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const Object& o : model.objects) {
    totalVertices += o.vertices.size();
    // Faces are counted as vertices / 3, since every object is a triangle list.
    totalFaces += o.vertices.size() / 3;
    for (const Vertex& v : o.vertices) {
      lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
      hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
    }
  }
  // With no vertices the ±1e30 starting bounds would be written and give a huge size, so the
  // extent collapses to the origin.
  if (totalVertices == 0) lo = hi = Vec3{};
  std::string out;
  Append(out, "*NUMTOTVERTEX %zu\n*NUMTOTFACE %zu\n", totalVertices, totalFaces);
  out += "*MINBOUNDRADIUS " + Real(model.minRadius) + "\n";
  out += "*MAXBOUNDRADIUS " + Real(model.maxRadius) + "\n";
  out += "*MINVERTICES " + Reals(lo) + "\n*MAXVERTICES " + Reals(hi) + "\n";
  out += "*SIZE " + Reals(hi - lo) + "\n";

  Append(out, "*MATERIAL_COUNT %zu\n", model.materials.size());
  for (size_t i = 0; i < model.materials.size(); ++i) {
    const Material& m = model.materials[i];
    Append(out, "*MATERIAL %zu {\n", i);
    out += "\t*MATERIAL_NAME " + m.name + "\n";
    out += "\t*MATERIAL_AMBIENT " + Reals(m.ambient) + "\n";
    out += "\t*MATERIAL_DIFFUSE " + Reals(m.diffuse) + "\n";
    out += "\t*MATERIAL_SPECULAR 0.00000 0.00000 0.00000\n";
    if (m.selfIllum) out += "\t*MATERIAL_SELFILLUM 1.00000\n";
    if (!m.bitmap.empty()) out += "\t*BITMAP " + m.bitmap + "\n";
    out += "}\n";
  }

  Append(out, "*MESH_COUNT %zu\n", model.objects.size());
  for (size_t i = 0; i < model.objects.size(); ++i) {
    const Object& o = model.objects[i];
    Append(out, "*GEOOBJECT %zu {\n", i);
    out += "\t*NAME " + o.name + "\n";
    // Every object is written with no parent.
    Append(out, "\t*LODID %d\n\t*PARENT_ID -1\n\t*MATERIAL_ID %d\n", o.lod, o.material);
    Append(out, "\t*NUM_FACES %zu\n\t*NUM_VERTEX %zu\n", o.vertices.size() / 3, o.vertices.size());
    // Vertex indices restart at 0 in each object; each line holds position, normal, u and v.
    for (size_t k = 0; k < o.vertices.size(); ++k) {
      const Vertex& v = o.vertices[k];
      Append(out, "\t*VERTEX %zu ", k);
      out += Reals(v.p) + " " + Reals(v.n) + " " + Real(v.u) + " " + Real(v.v) + "\n";
    }
    out += "}\n";
  }

  Append(out, "*BBOX_COUNT %zu\n", model.boxes.size());
  for (size_t i = 0; i < model.boxes.size(); ++i) {
    const Box& b = model.boxes[i];
    Append(out, "*BBOX %zu {\n", i);
    out += "\t*BBOX_TYPE " + b.type + "\n";
    out += "\t*MIN_BOUND " + Reals(b.min) + "\n\t*MAX_BOUND " + Reals(b.max) + "\n}\n";
  }
  return out;
}

bool WriteQm(const std::string& path, const Model& model, std::string* error) {
  // The text is built in full before the file is opened.
  const std::string text = QmText(model);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose runs even after a short write, so the handle is always closed; either failure gives the
  // same message.
  if (fclose(f) != 0 || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
