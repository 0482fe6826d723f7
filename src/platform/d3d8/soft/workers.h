// A small pool of worker threads that the device starts with itself: one job at a time,
// split into numbered tasks that the calling thread and the workers take in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zd3d8 {

class WorkerPool {
 public:
  // `threads` counts the calling thread; 1 runs every job on the caller.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs fn(0) .. fn(tasks - 1) and returns when all have finished.
  void Run(int tasks, const std::function<void(int)>& fn);
  int threads() const { return int(workers_.size()) + 1; }

 private:
  void WorkerLoop();
  void TakeTasks();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_cv_;
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  // The open job's size (high half) and the next task number to take (low half): taking
  // a number adds one, and a number at or past the size takes nothing. Each thread takes at
  // most one number past the size per job, so the low half never overflows into the high one.
  std::atomic<std::uint64_t> claims_{0};
  std::atomic<int> done_{0};
  // Changed only under the mutex (so a sleeper cannot miss it), read without it by a
  // worker that polls for the next job.
  std::atomic<unsigned long> generation_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace zd3d8
