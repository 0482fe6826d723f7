// The llvmpipe anchor of bench-raster: the same scene, states and resolution drawn with
// OpenGL's fixed-function pipeline through OSMesa (Mesa's llvmpipe), for comparison only.
// Vertices live in buffer objects filled once, as ours live in vertex buffers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_raster_scene.h"

namespace bench {

struct GlSide {
  Scene scene;
  OSMesaContext context = nullptr;
  std::vector<uint32_t> buffer, shown;
  std::vector<GLuint> textures;  // the scene's images, then the text tile sampled linearly
  std::vector<GLuint> meshes;
  GLuint sprite = 0, overlay = 0, text = 0;
};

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

GLuint Fill(const void* data, size_t bytes) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
  return buffer;
}

const void* At(size_t offset) { return reinterpret_cast<const void*>(offset); }

// Position and texture coordinates from the bound buffer: `n` position floats, then two.
void PositionAndTexture(int n) {
  const GLsizei stride = GLsizei(sizeof(float)) * (n + 2);
  glVertexPointer(n, GL_FLOAT, stride, At(0));
  glTexCoordPointer(2, GL_FLOAT, stride, At(sizeof(float) * size_t(n)));
}

void Frame(GlSide& g, int frame) {
  const Scene& s = g.scene;
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Direct3D's projection, with depth moved from [0, 1] to OpenGL's [-1, 1] and the picture
  // moved half a pixel right and down: Direct3D samples a pixel at its integer corner,
  // OpenGL at its middle.
  const float fix[16] = {
      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1.0f / float(s.width), -1.0f / float(s.height), -1, 1};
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
    glBindTexture(GL_TEXTURE_2D, g.textures[size_t(m.texture)]);
    glBindBuffer(GL_ARRAY_BUFFER, g.meshes[size_t(pl.mesh)]);
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), At(offsetof(MeshVertex, x)));
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), At(offsetof(MeshVertex, nx)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), At(offsetof(MeshVertex, u)));
    int tris = int(m.vertices.size() / 3), per = tris / m.parts;
    for (int p = 0; p < m.parts; ++p) {
      int count = p == m.parts - 1 ? tris - per * p : per;
      glDrawArrays(GL_TRIANGLES, per * p * 3, count * 3);
    }
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  // Sprites: additive quads at their positions.
  glBlendFunc(GL_ONE, GL_ONE);
  glBindTexture(GL_TEXTURE_2D, g.textures[2]);
  glBindBuffer(GL_ARRAY_BUFFER, g.sprite);
  PositionAndTexture(3);
  std::vector<float> pos = s.SpritePositions(frame);
  for (size_t i = 0; i + 2 < pos.size(); i += 3) {
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, pos[i], pos[i + 1], pos[i + 2], 1};
    float mv[16];
    Multiply(world, s.view, mv);
    glLoadMatrixf(mv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Pre-transformed overlay and text: pixel coordinates, depth 0, unlit, pixel centres at
  // integer coordinates as Direct3D places them. The overlay's 512 texels across 640
  // pixels put every fifth sample exactly on a texel edge, where llvmpipe's interpolation
  // lands a hair short and takes the texel before; 1/64 pixel up and left puts it on the
  // texel exact arithmetic (and our device) gives, and moves no other sample in this scene
  // across a texel or pixel edge.
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, s.width, s.height, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.5f - 1.0f / 64, 0.5f - 1.0f / 64, 0.0f);
  if (s.overlay) {
    glBindBuffer(GL_ARRAY_BUFFER, g.overlay);
    PositionAndTexture(2);
    glBindTexture(GL_TEXTURE_2D, g.textures[3]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindTexture(GL_TEXTURE_2D, g.textures.back());  // the text tile, sampled linearly, clamped
  glBindBuffer(GL_ARRAY_BUFFER, g.text);
  PositionAndTexture(2);
  for (int i = 0; i < s.textTiles; ++i) glDrawArrays(GL_TRIANGLE_FAN, 4 * i, 4);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFinish();
  g.shown = g.buffer;  // the present into memory
}

}  // namespace

GlSide* CreateGlSide(const Scene& s, int threads) {
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
  if (!context) return nullptr;
  auto* g = new GlSide{s, context, {}, {}, {}, {}, 0, 0, 0};
  g->buffer.resize(size_t(s.width) * size_t(s.height));
  g->shown.resize(g->buffer.size());
  if (!OSMesaMakeCurrent(context, g->buffer.data(), GL_UNSIGNED_BYTE, s.width, s.height)) {
    DestroyGlSide(g);
    return nullptr;
  }
  glViewport(0, 0, s.width, s.height);
  for (const auto& img : s.images) g->textures.push_back(Upload(img, false, false));
  g->textures.push_back(Upload(s.images[4], true, true));
  for (const Mesh& m : s.meshes)
    g->meshes.push_back(Fill(m.vertices.data(), m.vertices.size() * sizeof(MeshVertex)));
  const float quad[4][5] = {{-1.5f, -1.5f, 0, 0, 0},
                            {-1.5f, 1.5f, 0, 0, 0.25f},
                            {1.5f, -1.5f, 0, 0.25f, 0},
                            {1.5f, 1.5f, 0, 0.25f, 0.25f}};
  g->sprite = Fill(quad, sizeof quad);
  const float overlay[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
  g->overlay = Fill(overlay, sizeof overlay);
  std::vector<float> text;
  std::vector<int> tiles = s.TextTiles();
  for (size_t i = 0; i + 1 < tiles.size(); i += 2) {
    float x = float(tiles[i]) - 0.5f, y = float(tiles[i + 1]) - 0.5f;
    text.insert(text.end(), {x, y, 0, 0, x, y + 16, 0, 1, x + 64, y + 16, 1, 1, x + 64, y, 1, 0});
  }
  g->text = Fill(text.data(), text.size() * sizeof(float));
  glBindBuffer(GL_ARRAY_BUFFER, 0);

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
  return g;
}

void DrawGlFrame(GlSide* g, int frame) {
  if (OSMesaGetCurrentContext() != g->context)
    OSMesaMakeCurrent(g->context, g->buffer.data(), GL_UNSIGNED_BYTE, g->scene.width,
                      g->scene.height);
  Frame(*g, frame);
}

std::vector<uint32_t> GlPixels(const GlSide* g) {
  // OpenGL keeps the bottom row first.
  const size_t w = size_t(g->scene.width), h = size_t(g->scene.height);
  std::vector<uint32_t> out(w * h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) out[y * w + x] = g->shown[(h - 1 - y) * w + x] & 0xffffffu;
  return out;
}

void DestroyGlSide(GlSide* g) {
  if (!g) return;
  if (OSMesaGetCurrentContext() == g->context) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
  OSMesaDestroyContext(g->context);
  delete g;
}

}  // namespace bench
