// The software back-end outside the draw itself: clears, flushes, present and the storage
// hooks. Draws are in draw.cpp.
#include "platform/d3d8/soft/soft_backend.h"

#include "platform/win32/window_internal.h"

namespace zd3d8 {

std::unique_ptr<Backend> MakeSoftBackend(const BackendTarget& target, const DeviceProfile&) {
  return std::make_unique<SoftBackend>(target);
}

RenderTarget SoftBackend::CurrentTarget() const {
  const Surface& color = *target_.color;
  RenderTarget t;
  t.color = reinterpret_cast<uint32_t*>(target_.color->bits.data());
  t.colorPitch = int(color.pitch / 4);
  t.colorHasAlpha = color.info.format == D3DFMT_A8R8G8B8;
  t.width = int(color.width);
  t.height = int(color.height);
  if (const Surface* depth = target_.depth) {
    t.depth = target_.depth->bits.data();
    t.depthBytes = depth->info.bytes;
    t.depthPitch = int(depth->pitch / depth->info.bytes);
  }
  return t;
}

void SoftBackend::Flush() { FlushAll(nullptr); }

void SoftBackend::FlushAll(const PresentCopy* present) {
  frame_.Flush(pool_, present);
  ++batch_;
  store_.WorkDone();
}

void SoftBackend::Clear(std::span<const D3DRECT> rects, DWORD flags, D3DCOLOR color, float z) {
  // Clears join the queued work (after whatever was drawn before them) and run band by
  // band when it is flushed.
  if (!frame_.Empty()) Flush();
  const RenderTarget& t = frame_.target();
  uint32_t colorValue = t.colorHasAlpha ? color : (color | 0xff000000u);
  uint32_t depthValue = QuantiseDepth(z, t.depthBytes);
  for (const D3DRECT& r : rects)
    frame_.AddClear(int(r.x1), int(r.y1), int(r.x2), int(r.y2), flags & D3DCLEAR_TARGET, colorValue,
                    flags & D3DCLEAR_ZBUFFER, depthValue);
}

void SoftBackend::Present(HWND window) {
  const Surface& color = *target_.color;
  const auto* pixels = reinterpret_cast<const uint32_t*>(color.bits.data());
  const int width = int(color.width), height = int(color.height), pitch = int(color.pitch);
  // The window's own storage for the frame, where it has one, is filled band by band as the
  // flush finishes each.
  const zplatform::PresentTarget shown =
      window ? zplatform::BeginPresentFrame(window, width, height) : zplatform::PresentTarget{};
  const PresentCopy copy = {shown.pixels, shown.pitchBytes};
  FlushAll(shown.pixels ? &copy : nullptr);
  if (!window) return;
  if (PresentPacingOn() && zplatform::WindowRefreshRate(window) > 0)
    zplatform::WaitForRefresh(window);
  if (shown.pixels)
    zplatform::EndPresentFrame(window, pixels, width, height, pitch);
  else
    zplatform::PresentFrame(window, pixels, width, height, pitch);
}

void SoftBackend::BeforeLevelLock(Surface& level, DWORD flags) {
  // A discarding lock of a dynamic texture that queued draws still sample gets new storage
  // instead of waiting for those draws, as drivers rename such textures, while the storage
  // held for queued draws stays within the store's limit.
  const Texture& texture = *level.texture();
  if ((flags & D3DLOCK_DISCARD) && (level.usage & D3DUSAGE_DYNAMIC) && Using(texture) &&
      store_.MayRetire(level.bits.capacity()))
    level.Rename(store_);
  else
    BeforeTextureWrite(texture);
}

void SoftBackend::BeforeTextureWrite(const Texture& texture) {
  if (Using(texture)) Flush();
}

}  // namespace zd3d8
