// A back-end that draws nothing: it writes one line for each call that reaches it to the
// profile's call log, so that tests can check what a caller asks of the device.
#include <cstdio>
#include <string>

#include "platform/d3d8/backend.h"

namespace zd3d8 {
namespace {

// Any primitive type other than the three triangle types logs as "other".
const char* PrimitiveName(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      return "list";
    case D3DPT_TRIANGLESTRIP:
      return "strip";
    case D3DPT_TRIANGLEFAN:
      return "fan";
    default:
      return "other";
  }
}

class RecordingBackend final : public Backend {
 public:
  explicit RecordingBackend(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}

  // Logs the number of rectangles, not their coordinates.
  void Clear(std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color, float z) override {
    Write("Clear rects=%zu flags=%lu color=%08lx z=%g", rects.size(), (unsigned long)flags,
          (unsigned long)color, double(z));
  }
  void Draw(const DeviceState& state, const DrawCall& call) override {
    int textures = 0;
    // Counts the texture slots that hold a texture.
    for (IDirect3DBaseTexture8* t : state.textures) textures += t != nullptr;
    // The vertex shader value is printed as hexadecimal with at least three digits.
    Write("Draw %s primitives=%u vertices=%zu fvf=%03lx textures=%d", PrimitiveName(call.type),
          call.primitiveCount, call.vertexCount, (unsigned long)state.vertexShader, textures);
  }
  void Flush() override { Write("%s", "Flush"); }
  void Present(HWND window) override { Write("%s", window ? "Present window" : "Present"); }
  void BeforeLevelLock(Surface& level, DWORD flags) override {
    Write("LockLevel %ux%u flags=%lx", level.width, level.height, (unsigned long)flags);
  }
  void BeforeTextureWrite(const Texture& texture) override {
    // Reads level 0, so this relies on the texture having at least one level.
    Write("WriteTexture %ux%u", texture.levels[0]->width, texture.levels[0]->height);
  }

 private:
  template <typename... Args>
  void Write(const char* format, Args... args) {
    // Without a log, every call is accepted and dropped.
    if (!log_) return;
    char line[160];
    // A line longer than 159 characters is cut off by snprintf.
    std::snprintf(line, sizeof line, format, args...);
    log_->push_back(line);
  }

  std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace

std::unique_ptr<Backend> MakeRecordingBackend(const BackendTarget&, const DeviceProfile& profile) {
  // The target is unused. The backend shares the profile's log pointer, so a test keeps the lines
  // after the backend is destroyed.
  return std::make_unique<RecordingBackend>(profile.callLog);
}

}  // namespace zd3d8
