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

  // Runs fn(0) .. fn(tasks - 1) and returns when all have finished. While the workers are
  // busy with a started job, the calling thread takes the tasks alone.
  void Run(int tasks, const std::function<void(int)>& fn);
  // Opens a job for the workers alone (after finishing one still open) and returns at
  // once: the caller goes on with other work, then joins in with Finish, which returns
  // when all its tasks have finished. Without workers, Finish runs them all.
  void Start(int tasks, std::function<void(int)> fn);
  void Finish();
  bool Started() const { return startedTasks_ > 0; }
  // Whether the workers have finished every task of the started job.
  bool StartedDone() const;
  int threads() const { return int(workers_.size()) + 1; }

 private:
  void WorkerLoop();
  void TakeTasks();
  // Opens a job of `tasks` tasks to the workers; the caller's thread takes tasks in Join,
  // which returns when all have finished.
  void Publish(const std::function<void(int)>* fn, int tasks);
  void Join(int tasks);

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
  // The started job, open until Finish; used by the calling thread only.
  std::function<void(int)> started_;
  int startedTasks_ = 0;
};

}  // namespace zd3d8
