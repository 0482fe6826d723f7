// Storage that queued work still reads after its resource was given new storage (a
// discarding lock of a dynamic texture that queued draws sample), kept until that work is
// done and then reused for later renames. A back-end that queues work owns one and hands
// it to the surfaces it renames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zd3d8 {

class RenameStore {
 public:
  // Whether storage of this size may still be retired before the queued work must be
  // done (the renaming memory of a driver is limited likewise), so that a program that
  // draws for ever without presenting holds a bounded amount. One block of any size may be.
  bool MayRetire(size_t bytes) const {
    return retiredSize_ == 0 || retiredSize_ + bytes <= kRetiredLimit;
  }
  // Keeps storage that queued work still reads until WorkDone.
  void Retire(std::vector<uint8_t>&& bytes) {
    retiredSize_ += bytes.capacity();
    retiredBytes_.push_back(std::move(bytes));
  }
  void Retire(std::vector<uint32_t>&& texels) {
    retiredSize_ += texels.capacity() * sizeof(uint32_t);
    retiredTexels_.push_back(std::move(texels));
  }
  // Storage for a renamed surface: a retired block freed by an earlier WorkDone, if any.
  std::vector<uint8_t> Spare() {
    if (spareBytes_.empty()) return {};
    std::vector<uint8_t> spare = std::move(spareBytes_.back());
    spareBytes_.pop_back();
    return spare;
  }
  // The queued work is done: retired blocks serve the next renames, up to the same limit.
  void WorkDone() {
    for (auto& bytes : retiredBytes_)
      if (spareBytes_.size() < retiredBytes_.size()) spareBytes_.push_back(std::move(bytes));
    retiredBytes_.clear();
    retiredTexels_.clear();
    retiredSize_ = 0;
  }

 private:
  // About a frame of text tiles: the queued work is then drawn by the calling thread alone
  // while the texels it reads are still in that processor's cache.
  static constexpr size_t kRetiredLimit = size_t(1) << 18;
  std::vector<std::vector<uint8_t>> retiredBytes_;
  std::vector<std::vector<uint32_t>> retiredTexels_;
  size_t retiredSize_ = 0;
  std::vector<std::vector<uint8_t>> spareBytes_;  // retired storage kept for reuse
};

}  // namespace zd3d8
