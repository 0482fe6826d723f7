// The benchmark scene shared by the software rasteriser and the llvmpipe anchor: meshes,
// textures and per-frame placements, built once and drawn the same way by both.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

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

struct Placement {  // a mesh placed in the world
  int mesh;
  float world[16];  // row-major, rows multiplied on the left
};

struct Scene {
  std::vector<Image> images;       // 0 backdrop, 1 hull, 2 sprites, 3 cockpit, 4 text tile
  std::vector<Mesh> meshes;        // 0 backdrop sphere, 1 hull
  float view[16], projection[16];  // Direct3D conventions (z to [0, 1])
  // Per frame: placements of meshes, sprite positions, text tile positions.
  std::vector<Placement> Placements(int frame) const;
  std::vector<float> SpritePositions(int frame) const;  // x, y, z triples
  std::vector<int> TextTiles() const;                   // x, y pairs in pixels
};

Scene BuildScene();

// Frames per second of the scene through OSMesa with `threads` llvmpipe threads, or a
// negative value when OSMesa cannot run. Writes the frame count drawn.
// `cpuMsPerFrame`, when given, receives the processor time per frame of all threads.
double MeasureLlvmpipe(const Scene& scene, int threads, double seconds,
                       double* cpuMsPerFrame = nullptr);

}  // namespace bench
