// Benchmark of the software rasteriser: a frame like the program's (backdrop sphere, three
// lit textured meshes, additive sprites, a full-screen overlay, text tiles and a present
// into memory) at 624 x 441 and 1920 x 1080, and about 100,000 small lit textured
// triangles, each against the same scene through Mesa's llvmpipe with two threads, timed
// in alternating short slices; then the program's own frame and the synthetic scene in
// turns, and the bare memory limit (clear colour and depth, copy the frame), for the ratios
// between them. Before timing, both sides draw one frame at the same
// animation time and the pictures are compared. `bench-raster --self-check` shows that the
// comparison fails when the llvmpipe side draws a deliberately different scene.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_raster_scene.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_config.h"
#include "platform/win32/seam.h"
#include "real_frame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 3.0;  // per side and scene
constexpr double kSlice = 0.2;    // one turn of one side
constexpr int kCompareFrame = 120;
constexpr int kTolerance = 8;  // levels per channel
constexpr double kAgreementGoal = 0.90;

struct ScreenVertex {  // 0x104
  float x, y, z, rhw, u, v;
};
struct SpriteVertex {  // 0x102
  float x, y, z, u, v;
};
struct TextVertex {  // 0x144
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

IDirect3DTexture8* MakeTexture(IDirect3DDevice8* dev, const bench::Image& img) {
  IDirect3DTexture8* tex = nullptr;
  if (dev->CreateTexture(UINT(img.width), UINT(img.height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                         &tex) != D3D_OK)
    return nullptr;
  D3DLOCKED_RECT lr;
  if (tex->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
    for (int y = 0; y < img.height; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                  img.argb.data() + size_t(y) * img.width, size_t(img.width) * 4);
    tex->UnlockRect(0);
  }
  return tex;
}

D3DMATRIX ToMatrix(const float* m) {
  D3DMATRIX r;
  std::memcpy(&r.m[0][0], m, sizeof(float) * 16);
  return r;
}

struct ZarvekScene {
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* dev = nullptr;
  std::vector<IDirect3DTexture8*> textures;
  std::vector<IDirect3DVertexBuffer8*> meshes;
  IDirect3DVertexBuffer8* sprite = nullptr;
  HWND window = nullptr;
  int drawCalls = 0, triangles = 0;

  bool Create(const bench::Scene& s) {
    zplatform::SelectBackend(zplatform::Backend::Memory);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "BenchRaster";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "BenchRaster", "bench", WS_OVERLAPPEDWINDOW, 0, 0, s.width,
                             s.height, nullptr, nullptr, nullptr, nullptr);
    zd3d8::SetPresentPacing(false);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = UINT(s.width);
    pp.BackBufferHeight = UINT(s.height);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK)
      return false;
    for (const auto& img : s.images) textures.push_back(MakeTexture(dev, img));
    for (const auto& m : s.meshes) {
      IDirect3DVertexBuffer8* vb = nullptr;
      UINT bytes = UINT(m.vertices.size() * sizeof(bench::MeshVertex));
      dev->CreateVertexBuffer(bytes, 0, 0x112, D3DPOOL_DEFAULT, &vb);
      BYTE* p = nullptr;
      vb->Lock(0, 0, &p, 0);
      std::memcpy(p, m.vertices.data(), bytes);
      vb->Unlock();
      meshes.push_back(vb);
    }
    SpriteVertex quad[4] = {{-1.5f, -1.5f, 0, 0, 0},
                            {-1.5f, 1.5f, 0, 0, 0.25f},
                            {1.5f, -1.5f, 0, 0.25f, 0},
                            {1.5f, 1.5f, 0, 0.25f, 0.25f}};
    dev->CreateVertexBuffer(sizeof quad, 0, 0x102, D3DPOOL_DEFAULT, &sprite);
    BYTE* p = nullptr;
    sprite->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    sprite->Unlock();

    // The program's fixed states and light.
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAREF, 8);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {1, -1, 1};
    dev->SetLight(0, &light);
    dev->LightEnable(0, TRUE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATRIX view = ToMatrix(s.view), proj = ToMatrix(s.projection);
    dev->SetTransform(D3DTS_VIEW, &view);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    return true;
  }

  // The frame at animation time `frame`, drawn but not yet presented.
  void Draw(const bench::Scene& s, int frame) {
    drawCalls = triangles = 0;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    dev->BeginScene();
    for (const auto& pl : s.Placements(frame)) {
      const bench::Mesh& m = s.meshes[size_t(pl.mesh)];
      D3DMATRIX world = ToMatrix(pl.world);
      dev->SetTransform(D3DTS_WORLD, &world);
      dev->SetStreamSource(0, meshes[size_t(pl.mesh)], sizeof(bench::MeshVertex));
      dev->SetVertexShader(0x112);
      D3DMATERIAL8 mat = {};
      mat.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f};
      mat.Ambient = mat.Diffuse;
      mat.Emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 0.0f};
      dev->SetMaterial(&mat);
      dev->SetTexture(0, textures[size_t(m.texture)]);
      UINT tris = UINT(m.vertices.size() / 3), per = tris / UINT(m.parts);
      for (int p = 0; p < m.parts; ++p) {
        UINT count = p == m.parts - 1 ? tris - per * UINT(p) : per;
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, per * UINT(p) * 3, count);
        ++drawCalls;
        triangles += int(count);
      }
    }
    // Additive sprites facing the camera (the view is the identity).
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev->SetStreamSource(0, sprite, sizeof(SpriteVertex));
    dev->SetVertexShader(0x102);
    dev->SetTexture(0, textures[2]);
    std::vector<float> pos = s.SpritePositions(frame);
    for (size_t i = 0; i + 2 < pos.size(); i += 3) {
      D3DMATRIX world = {};
      world._11 = world._22 = world._33 = world._44 = 1.0f;
      world._41 = pos[i];
      world._42 = pos[i + 1];
      world._43 = pos[i + 2];
      dev->SetTransform(D3DTS_WORLD, &world);
      dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
      ++drawCalls;
      triangles += 2;
    }
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The cockpit overlay, full 640 x 480 whatever the back buffer.
    if (s.overlay) {
      ScreenVertex overlay[4] = {
          {0, 0, 0, 1, 0, 0}, {640, 0, 0, 1, 1, 0}, {0, 480, 0, 1, 0, 1}, {640, 480, 0, 1, 1, 1}};
      dev->SetVertexShader(0x104);
      dev->SetTexture(0, textures[3]);
      dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, overlay, sizeof overlay[0]);
      ++drawCalls;
      triangles += 2;
    }
    // Text tiles with the text sprite's states: no depth, no culling, linear, clamped.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    dev->SetVertexShader(0x144);
    dev->SetTexture(0, textures[4]);
    std::vector<int> tiles = s.TextTiles();
    for (size_t i = 0; i + 1 < tiles.size(); i += 2) {
      float x = float(tiles[i]) - 0.5f, y = float(tiles[i + 1]) - 0.5f;
      TextVertex v[4] = {{x, y, 0, 1, 0xffffffff, 0, 0},
                         {x, y + 16, 0, 1, 0xffffffff, 0, 1},
                         {x + 64, y + 16, 0, 1, 0xffffffff, 1, 1},
                         {x + 64, y, 0, 1, 0xffffffff, 1, 0}};
      dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]);
      ++drawCalls;
      triangles += 2;
    }
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    dev->EndScene();
  }

  void Frame(const bench::Scene& s, int frame) {
    Draw(s, frame);
    dev->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // The drawn, not yet presented frame, top row first, as 0x00RRGGBB.
  std::vector<uint32_t> Pixels(const bench::Scene& s) {
    std::vector<uint32_t> out;
    IDirect3DSurface8* bb = nullptr;
    if (dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) return out;
    D3DLOCKED_RECT lr;
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      out.resize(size_t(s.width) * size_t(s.height));
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
          out[size_t(y) * size_t(s.width) + size_t(x)] =
              static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0xffffffu;
      bb->UnlockRect();
    }
    bb->Release();
    return out;
  }

  void Destroy() {
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, nullptr, 0);
    for (auto* t : textures)
      if (t) t->Release();
    for (auto* vb : meshes) vb->Release();
    sprite->Release();
    dev->Release();
    d3d->Release();
    DestroyWindow(window);
  }
};

// The best of a side's slices: frames per second by the wall clock, and processor time per
// frame of all threads (the figure the machine's load disturbs least).
struct Timing {
  double fps = 0.0, cpuMs = 0.0;
  int frames = 0;  // the animation time the side has reached
};

template <typename F>
void Slice(F&& frame, double seconds, Timing* best) {
  int frames = 0;
  const std::clock_t cpuStart = std::clock();
  const auto start = Clock::now();
  std::chrono::duration<double> took{};
  do {
    frame(best->frames++);
    ++frames;
    took = Clock::now() - start;
  } while (took.count() < seconds);
  const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / frames;
  best->fps = std::max(best->fps, frames / took.count());
  best->cpuMs = best->cpuMs > 0.0 ? std::min(best->cpuMs, cpuMs) : cpuMs;
}

// Both sides in turns of kSlice seconds (ours, theirs, ours, ...) for `seconds` each, after
// a warm-up, so that a burst of load elsewhere cannot favour one side.
template <typename A, typename B>
void Interleave(A&& ours, B&& theirs, double seconds, Timing* a, Timing* b) {
  for (int i = 0; i < 5; ++i) {
    ours(a->frames++);
    theirs(b->frames++);
  }
  const int turns = std::max(3, int(seconds / kSlice + 0.5));
  for (int i = 0; i < turns; ++i) {
    Slice(ours, kSlice, a);
    Slice(theirs, kSlice, b);
  }
}

// The bare memory limit of a frame (clear the colour and the depth, copy the frame out),
// in frames per second: the best of short slices over `seconds`.
double MemoryLimit(double seconds) {
  std::vector<uint32_t> color(size_t(bench::kWidth) * bench::kHeight);
  std::vector<uint16_t> depth(color.size());
  std::vector<uint32_t> shown(color.size());
  auto frame = [&](int f) {
    std::fill(color.begin(), color.end(), 0xff000000u | uint32_t(f));
    std::fill(depth.begin(), depth.end(), uint16_t(0xffff));
    std::memcpy(shown.data(), color.data(), color.size() * 4);
  };
  Timing best;
  const int turns = std::max(3, int(seconds / kSlice + 0.5));
  for (int i = 0; i < turns; ++i) Slice(frame, kSlice, &best);
  volatile uint32_t sink = shown[size_t(bench::kWidth) * 7] + depth[9];
  (void)sink;
  return best.fps;
}

void WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6 %d %d 255\n", width, height);
  for (uint32_t p : pixels) {
    unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// Our picture of `scene` at the fixed animation time, or empty when the device fails.
std::vector<uint32_t> OurPicture(const bench::Scene& scene) {
  ZarvekScene z;
  if (!z.Create(scene)) return {};
  z.Draw(scene, kCompareFrame);
  std::vector<uint32_t> pixels = z.Pixels(scene);
  z.Destroy();
  return pixels;
}

// llvmpipe's picture of `scene` at the fixed animation time, or empty without OSMesa.
std::vector<uint32_t> GlPicture(const bench::Scene& scene) {
  bench::GlSide* gl = bench::CreateGlSide(scene, 2);
  if (!gl) return {};
  bench::DrawGlFrame(gl, kCompareFrame);
  std::vector<uint32_t> pixels = bench::GlPixels(gl);
  bench::DestroyGlSide(gl);
  return pixels;
}

// Compares our picture with llvmpipe's drawing deliberately changed scenes: each change is
// a real difference in the work, and the agreement must fall below the goal for each.
int SelfCheck(const bench::Scene& scene) {
  const std::vector<uint32_t> ours = OurPicture(scene);
  if (ours.empty()) return 1;
  const int w = scene.width, h = scene.height;
  const bench::Agreement same = bench::Compare(ours, GlPicture(scene), w, h, kTolerance);
  std::printf("unchanged scene: agreement %.4f, worst tile %.4f\n", same.all, same.worstTile);
  struct Change {
    const char* name;
    void (*apply)(bench::Scene*);
  };
  const Change changes[] = {
      {"no cockpit overlay", [](bench::Scene* s) { s->overlay = false; }},
      {"hulls with the backdrop's texture", [](bench::Scene* s) { s->meshes[1].texture = 0; }},
      {"half the backdrop's triangles",
       [](bench::Scene* s) {
         auto& v = s->meshes[0].vertices;
         v.resize(v.size() / 6 * 3);
       }},
      {"the farthest hull left out", [](bench::Scene* s) { s->spins.pop_back(); }},
      {"no sprites", [](bench::Scene* s) { s->sprites = 0; }},
      {"hulls turned on by 50 frames",
       [](bench::Scene* s) {
         for (bench::Spin& sp : s->spins) sp.rate *= float(kCompareFrame + 50) / kCompareFrame;
       }},
  };
  int failures = 0;
  for (const Change& c : changes) {
    bench::Scene changed = scene;
    c.apply(&changed);
    const bench::Agreement a = bench::Compare(ours, GlPicture(changed), w, h, kTolerance);
    const bool caught = (a.all < kAgreementGoal && a.all < same.all) ||
                        (a.worstTile < kAgreementGoal && a.worstTile < same.worstTile);
    std::printf("%s: agreement %.4f, worst tile %.4f, %s\n", c.name, a.all, a.worstTile,
                caught ? "caught" : "NOT caught");
    failures += caught ? 0 : 1;
  }
  std::printf("self-check %s\n", failures == 0 ? "passed" : "failed");
  return failures == 0 ? 0 : 1;
}

// The run directory the build fills with the program's assets: BENCH_RUN_DIR, or ../run
// beside this program's own directory.
std::string RunDirectory() {
  if (const char* dir = std::getenv("BENCH_RUN_DIR")) return dir;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n <= 0) return "run";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/run";
}

void Target(const char* name, double value, double goal, bool met) {
  std::printf("target %s %.2f %.2f %s\n", name, value, goal, met ? "met" : "missed");
}

// Ours against llvmpipe on one scene, interleaved; prints both sides' figures.
struct Versus {
  Timing ours, gl;
  bench::Agreement agreement;  // of the two sides' pictures at kCompareFrame
  double Speedup() const { return ours.fps > 0 && gl.fps > 0 ? ours.fps / gl.fps : 0.0; }
};

Versus Measure(const char* name, const bench::Scene& scene, double seconds) {
  Versus v;
  ZarvekScene z;
  bench::GlSide* gl = bench::CreateGlSide(scene, 2);
  if (!gl || !z.Create(scene)) {
    std::printf("%s: unavailable\n", name);
    bench::DestroyGlSide(gl);
    return v;
  }
  // The same animation moment on both sides, compared before anything is timed.
  z.Draw(scene, kCompareFrame);
  const std::vector<uint32_t> ours = z.Pixels(scene);
  bench::DrawGlFrame(gl, kCompareFrame);
  const std::vector<uint32_t> theirs = bench::GlPixels(gl);
  v.agreement = bench::Compare(ours, theirs, scene.width, scene.height, kTolerance);
  if (const char* dir = std::getenv("BENCH_RASTER_DUMP")) {
    const std::string at = std::string(dir) + "/" + std::to_string(scene.width) + "x" +
                           std::to_string(scene.height) + "-" + std::to_string(z.triangles);
    WritePpm(at + "-zarvek.ppm", ours, scene.width, scene.height);
    WritePpm(at + "-llvmpipe.ppm", theirs, scene.width, scene.height);
  }
  std::printf("%s at %d x %d, %d draw calls, %d triangles a frame:\n", name, scene.width,
              scene.height, z.drawCalls, z.triangles);
  std::printf(
      "  pixels within %d levels of llvmpipe's at frame %d: %.4f (worst %d x %d tile %.4f)\n",
      kTolerance, kCompareFrame, v.agreement.all, bench::kTile, bench::kTile,
      v.agreement.worstTile);
  // Two sides that draw different pictures do different work: their times say nothing.
  if (v.agreement.all < kAgreementGoal || v.agreement.worstTile < kAgreementGoal) {
    std::printf("  the two pictures differ: not timed\n");
    z.Destroy();
    bench::DestroyGlSide(gl);
    return v;
  }
  Interleave([&](int f) { z.Frame(scene, f); }, [&](int f) { bench::DrawGlFrame(gl, f); }, seconds,
             &v.ours, &v.gl);
  for (const auto& [side, t] : {std::pair{"zarvek", v.ours}, std::pair{"llvmpipe", v.gl}})
    std::printf("  %-8s %8.1f fps  %6.2f ms wall  %6.2f ms CPU a frame\n", side, t.fps,
                1000.0 / t.fps, t.cpuMs);
  z.Destroy();
  bench::DestroyGlSide(gl);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const bool selfCheck = argc > 1 && std::strcmp(argv[1], "--self-check") == 0;
  double seconds = kSeconds;
  if (argc > 1 && !selfCheck) seconds = std::atof(argv[1]);
  // Two render threads, as llvmpipe gets; a second argument changes it for experiments.
  zd3d8::SetRenderThreads(argc > 2 ? std::atoi(argv[2]) : 2);
  const bench::Scene scene = bench::BuildScene(bench::kWidth, bench::kHeight);
  if (selfCheck) return SelfCheck(scene);

  const Versus small = Measure("synthetic", scene, seconds);
  const Versus large = Measure("synthetic", bench::BuildScene(1920, 1080), seconds);
  const Versus many =
      Measure("many triangles", bench::BuildManyTriangles(bench::kWidth, bench::kHeight), seconds);

  // The program's own frame over the shipped assets (Main, vSetupView, vRenderScene,
  // present) and the synthetic scene in turns. A program run cannot be cut into turns, so
  // each of three rounds flies the same flight once, timed in blocks of frames about as
  // long as a turn of the scene, then runs the scene for as long; the scene keeps its best
  // turn, and the program each block's best (the same frames in every round).
  const std::string runDir = RunDirectory();
  const int blockFrames = std::max(10, int(small.ours.fps * kSlice));
  const int blocks = std::max(3, int(small.ours.fps * seconds / 3) / blockFrames);
  Timing synthetic;
  std::vector<double> bestBlocks;
  bool flown = true;
  ZarvekScene z;
  if (z.Create(scene)) {
    for (int i = 0; i < 3 && flown; ++i) {
      const std::vector<double> round = MeasureRealFrameBlocks(runDir, blocks, blockFrames);
      flown = !round.empty();
      if (bestBlocks.empty()) bestBlocks = round;
      for (size_t k = 0; k < round.size() && k < bestBlocks.size(); ++k)
        bestBlocks[k] = std::min(bestBlocks[k], round[k]);
      for (int turn = 0; turn < std::max(1, int(seconds / 3 / kSlice + 0.5)); ++turn)
        Slice([&](int f) { z.Frame(scene, f); }, kSlice, &synthetic);
    }
    z.Destroy();
  }
  double flight = 0.0;
  for (double s : bestBlocks) flight += s;
  const double frame = flown && flight > 0.0 ? double(blocks) * blockFrames / flight : -1.0;
  const double memory = MemoryLimit(seconds);
  std::printf("synthetic_fps %.1f\n", synthetic.fps);
  std::printf("memory_limit_fps %.1f\n", memory);
  if (frame > 0)
    std::printf("frame_fps %.1f (%d blocks of %d frames, each its best of 3 rounds)\n", frame,
                blocks, blockFrames);
  else
    std::printf("frame_fps unavailable: no assets in %s\n", runDir.c_str());
  const double frameVsScene = synthetic.fps > 0 && frame > 0 ? frame / synthetic.fps : 0.0;
  const double frameVsMemory = frame > 0 ? memory / frame : 1e9;
  const double sceneVsMemory = synthetic.fps > 0 ? memory / synthetic.fps : 1e9;
  Target("real_frame_vs_synthetic", frameVsScene, 1.0, frameVsScene >= 1.0);
  Target("real_frame_memory_limit_ratio", frameVsMemory, 12.0, frameVsMemory <= 12.0);
  Target("synthetic_memory_limit_ratio", sceneVsMemory, 10.0, sceneVsMemory <= 10.0);
  Target("raster_vs_llvmpipe_speedup", small.Speedup(), 2.5, small.Speedup() >= 2.5);
  Target("raster_vs_llvmpipe_speedup_1920x1080", large.Speedup(), 2.5, large.Speedup() >= 2.5);
  Target("many_triangles_vs_llvmpipe_speedup", many.Speedup(), 2.0, many.Speedup() >= 2.0);
  for (const auto& [name, share] :
       {std::pair{"pixel_agreement", small.agreement.all},
        std::pair{"pixel_agreement_worst_tile", small.agreement.worstTile}})
    std::printf("target %s %.4f %.2f %s\n", name, share, kAgreementGoal,
                share >= kAgreementGoal ? "met" : "missed");
  return 0;
}
