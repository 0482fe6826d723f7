// The llvmpipe anchor of bench-raster: the same scene, states and resolution drawn with
// OpenGL's fixed-function pipeline through OSMesa (Mesa's llvmpipe), for comparison only.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_raster_scene.h"

namespace bench {
namespace {

// Row-vector product a * b of two row-major matrices.
void Multiply(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = s;
    }
}

GLuint Upload(const Image& img, bool linear, bool clamp) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
               img.argb.data());
  GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  GLint wrap = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return tex;
}

void Frame(const Scene& s, const std::vector<GLuint>& tex, int frame, std::vector<uint32_t>& shown,
           const std::vector<uint32_t>& buffer) {
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Direct3D's projection, with depth moved from [0, 1] to OpenGL's [-1, 1].
  const float fix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
  float proj[16];
  Multiply(s.projection, fix, proj);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(s.view);
  const float toLight[4] = {-1, 1, -1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, toLight);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (const auto& pl : s.Placements(frame)) {
    const Mesh& m = s.meshes[size_t(pl.mesh)];
    float mv[16];
    Multiply(pl.world, s.view, mv);
    glLoadMatrixf(mv);
    const float diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1};
    const float emissive[4] = {m.emissive[0], m.emissive[1], m.emissive[2], 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    glBindTexture(GL_TEXTURE_2D, tex[size_t(m.texture)]);
    const MeshVertex* v = m.vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), &v->x);
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), &v->nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), &v->u);
    int tris = int(m.vertices.size() / 3), per = tris / m.parts;
    for (int p = 0; p < m.parts; ++p) {
      int count = p == m.parts - 1 ? tris - per * p : per;
      glDrawArrays(GL_TRIANGLES, per * p * 3, count * 3);
    }
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  // Sprites: additive quads at their positions.
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, tex[2]);
  const float quad[4][5] = {{-1.5f, -1.5f, 0, 0, 0},
                            {-1.5f, 1.5f, 0, 0, 0.25f},
                            {1.5f, -1.5f, 0, 0.25f, 0},
                            {1.5f, 1.5f, 0, 0.25f, 0.25f}};
  glVertexPointer(3, GL_FLOAT, 20, &quad[0][0]);
  glTexCoordPointer(2, GL_FLOAT, 20, &quad[0][3]);
  std::vector<float> pos = s.SpritePositions(frame);
  for (size_t i = 0; i + 2 < pos.size(); i += 3) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, pos[i], pos[i + 1], pos[i + 2], 1};
    float mv[16];
    Multiply(world, s.view, mv);
    glLoadMatrixf(mv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Pre-transformed overlay and text: pixel coordinates, depth 0, unlit.
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float overlay[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
  glVertexPointer(2, GL_FLOAT, 16, &overlay[0][0]);
  glTexCoordPointer(2, GL_FLOAT, 16, &overlay[0][2]);
  glBindTexture(GL_TEXTURE_2D, tex[3]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, tex[5]);  // the text tile, sampled linearly and clamped
  std::vector<int> tiles = s.TextTiles();
  for (size_t i = 0; i + 1 < tiles.size(); i += 2) {
    float x = float(tiles[i]) - 0.5f, y = float(tiles[i + 1]) - 0.5f;
    const float v[4][4] = {
        {x, y, 0, 0}, {x, y + 16, 0, 1}, {x + 64, y + 16, 1, 1}, {x + 64, y, 1, 0}};
    glVertexPointer(2, GL_FLOAT, 16, &v[0][0]);
    glTexCoordPointer(2, GL_FLOAT, 16, &v[0][2]);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFinish();
  std::memcpy(shown.data(), buffer.data(), buffer.size() * 4);  // the present into memory
}

}  // namespace

double MeasureLlvmpipe(const Scene& s, int threads, double seconds, double* cpuMsPerFrame) {
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
  if (!ctx) return -1.0;
  std::vector<uint32_t> buffer(size_t(kWidth) * kHeight), shown(buffer.size());
  if (!OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    OSMesaDestroyContext(ctx);
    return -1.0;
  }
  glViewport(0, 0, kWidth, kHeight);
  std::vector<GLuint> tex;
  for (const auto& img : s.images) tex.push_back(Upload(img, false, false));
  tex.push_back(Upload(s.images[4], true, true));
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 8.0f / 255.0f);
  glCullFace(GL_BACK);
  // Direct3D keeps triangles that turn clockwise as seen on the screen; OpenGL's window
  // coordinates show the same picture, so its front faces are the clockwise ones too.
  glFrontFace(GL_CW);
  glEnable(GL_LIGHT0);
  const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);

  for (int i = 0; i < 5; ++i) Frame(s, tex, i, shown, buffer);
  int frames = 0;
  std::clock_t cpuStart = std::clock();
  auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> took{};
  do {
    Frame(s, tex, frames++, shown, buffer);
    took = std::chrono::steady_clock::now() - start;
  } while (took.count() < seconds);
  if (const char* dir = std::getenv("BENCH_RASTER_DUMP")) {
    // The last frame, bottom row first as OpenGL keeps it, for a person to compare.
    std::string path = std::string(dir) + "/llvmpipe.ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
      for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
          uint32_t p = shown[size_t(y) * kWidth + x];
          unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
          std::fwrite(rgb, 1, 3, f);
        }
      std::fclose(f);
    }
  }
  if (cpuMsPerFrame)
    *cpuMsPerFrame = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / frames;
  OSMesaDestroyContext(ctx);
  return frames / took.count();
}

}  // namespace bench
