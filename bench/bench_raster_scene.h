// The benchmark scenes shared by the software rasteriser and the llvmpipe anchor: meshes,
// textures and per-frame placements, built once and drawn the same way by both, and the
// comparison of the two sides' pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// The program's window at its start-up size.
constexpr int kWidth = 624, kHeight = 441;

struct MeshVertex {  // x, y, z, nx, ny, nz, u, v: the program's model layout (0x112)
  float x, y, z, nx, ny, nz, u, v;
};

struct Image {
  int width, height;
  std::vector<uint32_t> argb;
};

struct Mesh {
  std::vector<MeshVertex> vertices;  // triangle list
  int parts;                         // drawn as this many equal draw calls
  float emissive[3], diffuse[3];
  int texture;  // index into Scene::images
};

struct Spin {  // a mesh turning about y at a fixed place
  int mesh;
  float rate;  // radians per frame
  float x, y, z;
};

struct Placement {  // a mesh placed in the world
  int mesh;
  float world[16];  // row-major, rows multiplied on the left
};

struct Scene {
  int width, height;
  std::vector<Image> images;       // 0 backdrop, 1 hull, 2 sprites, 3 cockpit, 4 text tile
  std::vector<Mesh> meshes;        // drawn in the order of `spins`
  std::vector<Spin> spins;         // the lit, textured, depth-tested meshes
  int sprites;                     // additive camera-facing quads after the meshes
  bool overlay;                    // the full 640 x 480 cockpit overlay
  int textTiles;                   // text tiles last, without depth
  float view[16], projection[16];  // Direct3D conventions (z to [0, 1])
  // Per frame: placements of meshes, sprite positions, text tile positions.
  std::vector<Placement> Placements(int frame) const;
  std::vector<float> SpritePositions(int frame) const;  // x, y, z triples
  std::vector<int> TextTiles() const;                   // x, y pairs in pixels
  int Triangles() const;                                // per frame
};

// A frame like the program's: backdrop sphere, three lit textured hulls, additive sprites,
// the cockpit overlay and text tiles.
Scene BuildScene(int width, int height);
// About 100,000 small lit, textured triangles: a grid of turning hulls far from the camera.
Scene BuildManyTriangles(int width, int height);

// Shares of pixels whose red, green and blue each differ by at most `tolerance` levels: of
// the whole picture, and of the worst kTile x kTile block, where a small object drawn
// differently shows even when the whole picture hardly notices it.
constexpr int kTile = 64;
struct Agreement {
  double all = 0.0, worstTile = 0.0;
};
Agreement Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                  int height, int tolerance);

// The same scene drawn by OpenGL's fixed-function pipeline through OSMesa (llvmpipe).
struct GlSide;
// A context drawing `scene` with `threads` llvmpipe threads, or null when OSMesa cannot run.
GlSide* CreateGlSide(const Scene& scene, int threads);
// Draws the frame at animation time `frame`, waits for it and copies it out as a present.
void DrawGlFrame(GlSide* side, int frame);
// The last frame's pixels, top row first, as 0x00RRGGBB.
std::vector<uint32_t> GlPixels(const GlSide* side);
void DestroyGlSide(GlSide* side);

}  // namespace bench
