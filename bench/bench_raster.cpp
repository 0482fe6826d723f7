// Benchmark of the software rasteriser: a frame like the program's (backdrop sphere, three
// lit textured meshes, additive sprites, a full-screen overlay, text tiles and a present
// into memory) at 624 x 441, against the same scene through Mesa's llvmpipe with two
// threads and against the bare memory limit (clear colour and depth, copy the frame).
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
constexpr double kSeconds = 3.0;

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
    window = CreateWindowExA(0, "BenchRaster", "bench", WS_OVERLAPPEDWINDOW, 0, 0, bench::kWidth,
                             bench::kHeight, nullptr, nullptr, nullptr, nullptr);
    zd3d8::SetPresentPacing(false);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = bench::kWidth;
    pp.BackBufferHeight = bench::kHeight;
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

  void Frame(const bench::Scene& s, int frame) {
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
    ScreenVertex overlay[4] = {
        {0, 0, 0, 1, 0, 0}, {640, 0, 0, 1, 1, 0}, {0, 480, 0, 1, 0, 1}, {640, 480, 0, 1, 1, 1}};
    dev->SetVertexShader(0x104);
    dev->SetTexture(0, textures[3]);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, overlay, sizeof overlay[0]);
    ++drawCalls;
    triangles += 2;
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
    dev->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Writes the back buffer as a PPM file.
  void Dump(const char* dir) {
    IDirect3DSurface8* bb = nullptr;
    if (dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) return;
    D3DLOCKED_RECT lr;
    std::string path = std::string(dir) + "/zarvek.ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      std::fprintf(f, "P6 %d %d 255\n", bench::kWidth, bench::kHeight);
      for (int y = 0; y < bench::kHeight; ++y)
        for (int x = 0; x < bench::kWidth; ++x) {
          uint32_t p = static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x];
          unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
          std::fwrite(rgb, 1, 3, f);
        }
      bb->UnlockRect();
    }
    if (f) std::fclose(f);
    bb->Release();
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

template <typename F>
double FramesPerSecond(F&& frame, double seconds) {
  for (int i = 0; i < 5; ++i) frame(i);  // warm-up
  int frames = 0;
  auto start = Clock::now();
  std::chrono::duration<double> took{};
  do {
    frame(frames++);
    took = Clock::now() - start;
  } while (took.count() < seconds);
  return frames / took.count();
}

double MemoryLimit(double seconds) {
  std::vector<uint32_t> color(size_t(bench::kWidth) * bench::kHeight);
  std::vector<uint16_t> depth(color.size());
  std::vector<uint32_t> shown(color.size());
  double fps = FramesPerSecond(
      [&](int f) {
        std::fill(color.begin(), color.end(), 0xff000000u | uint32_t(f));
        std::fill(depth.begin(), depth.end(), uint16_t(0xffff));
        std::memcpy(shown.data(), color.data(), color.size() * 4);
      },
      seconds);
  volatile uint32_t sink = shown[size_t(bench::kWidth) * 7] + depth[9];
  (void)sink;
  return fps;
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

}  // namespace

int main(int argc, char** argv) {
  double seconds = kSeconds;
  if (argc > 1) seconds = std::atof(argv[1]);
  bench::Scene scene = bench::BuildScene();

  // Two render threads, as llvmpipe gets; a second argument changes it for experiments.
  zd3d8::SetRenderThreads(argc > 2 ? std::atoi(argv[2]) : 2);
  ZarvekScene z;
  if (!z.Create(scene)) {
    std::fprintf(stderr, "bench-raster: no device\n");
    return 1;
  }
  int zarvekFrames = 0;
  std::clock_t cpuStart = std::clock();
  double zarvek = FramesPerSecond(
      [&](int f) {
        z.Frame(scene, f);
        ++zarvekFrames;
      },
      seconds);
  // Processor time per frame, all threads: the figure that the machine's load disturbs least.
  double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC / zarvekFrames;
  std::printf("scene %d draw calls, %d triangles per frame at %d x %d\n", z.drawCalls, z.triangles,
              bench::kWidth, bench::kHeight);
  if (const char* dir = std::getenv("BENCH_RASTER_DUMP")) z.Dump(dir);
  z.Destroy();

  // The program's own frame over the shipped assets: Main, vSetupView, vRenderScene, present.
  const std::string runDir = RunDirectory();
  double frame = MeasureRealFrameFps(runDir, std::max(60, static_cast<int>(zarvek * seconds)));

  double llvmpipeCpuMs = 0.0;
  double llvmpipe = bench::MeasureLlvmpipe(scene, 2, seconds, &llvmpipeCpuMs);
  double memory = MemoryLimit(seconds);

  std::printf("zarvek_cpu_ms_per_frame %.2f\n", cpuMs);
  std::printf("llvmpipe_cpu_ms_per_frame %.2f\n", llvmpipeCpuMs);
  std::printf("zarvek_fps %.1f\n", zarvek);
  std::printf("llvmpipe_fps %.1f\n", llvmpipe);
  std::printf("memory_limit_fps %.1f\n", memory);
  if (frame > 0)
    std::printf("frame_fps %.1f\n", frame);
  else
    std::printf("frame_fps unavailable: no assets in %s\n", runDir.c_str());
  double vsLlvmpipe = llvmpipe > 0 ? zarvek / llvmpipe : 0.0;
  double vsMemory = zarvek > 0 ? memory / zarvek : 1e9;
  Target("raster_vs_llvmpipe_speedup", vsLlvmpipe, 1.6, llvmpipe > 0 && vsLlvmpipe >= 1.6);
  Target("raster_memory_limit_ratio", vsMemory, 25.0, vsMemory <= 25.0);
  double frameVsScene = zarvek > 0 && frame > 0 ? frame / zarvek : 0.0;
  Target("real_frame_vs_synthetic", frameVsScene, 1.0, frameVsScene >= 1.0);
  return 0;
}
