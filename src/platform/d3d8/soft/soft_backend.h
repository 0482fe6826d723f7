// The software rasteriser as the device's back-end: draws are set up on the calling thread
// and queued into a binned frame, which the worker threads rasterise band by band, in
// early shares while later draws are queued and the rest at a flush. Dynamic textures
// locked with discard while queued draws sample them are renamed through the store instead
// of waiting.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d8/backend.h"
#include "platform/d3d8/rename_store.h"
#include "platform/d3d8/soft/raster.h"
#include "platform/d3d8/soft/workers.h"

namespace zd3d8 {

struct DrawScratch;

class SoftBackend final : public Backend {
 public:
  explicit SoftBackend(const BackendTarget& target);
  ~SoftBackend() override;

  void Clear(std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color, float z) override;
  void Draw(const DeviceState& state, const DrawCall& call) override;
  void Flush() override;
  void Present(HWND window) override;
  void BeforeLevelLock(Surface& level, DWORD flags) override;
  void BeforeTextureWrite(const Texture& texture) override;

 private:
  // Whether queued work samples this texture.
  bool Using(const Texture& texture) const {
    return texture.usedInBatch == batch_ && !frame_.Empty();
  }
  RenderTarget CurrentTarget() const;
  // Flush, copying the finished frame to `present` as well where given.
  void FlushAll(const PresentCopy* present);
  PixelRecipe BuildRecipe(const DeviceState& state);

  BackendTarget target_;
  uint64_t batch_ = 1;
  Frame frame_;
  WorkerPool pool_;
  RenameStore store_;
  std::unique_ptr<DrawScratch> scratch_;  // of the vertex stage (draw.cpp)
};

}  // namespace zd3d8
