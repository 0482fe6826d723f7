// The device's worker threads: they sleep until a job is posted, take tasks by number
// until none is left, and report back.
#include "platform/d3d8/workers.h"

namespace zd3d8 {

// The thread that calls Run counts as one of `threads`, so only threads-1 workers are started.
// With one thread or fewer, no workers start and Run does every task inline.
WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

// stop_ is set under the mutex so that a worker waiting on wake_ cannot miss it. A worker in the
// middle of TakeTasks finishes it first.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkerPool::TakeTasks() {
  for (;;) {
    // The shared counter hands each task index to exactly one thread. Relaxed order is enough
    // because job_ and tasks_ were published under the mutex before the wake.
    int task = next_.fetch_add(1, std::memory_order_relaxed);
    if (task >= tasks_) return;
    (*job_)(task);
  }
}

void WorkerPool::Run(int tasks, const std::function<void(int)>& fn) {
  if (tasks <= 0) return;
  if (workers_.empty() || tasks == 1) {
    for (int i = 0; i < tasks; ++i) fn(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &fn;
    tasks_ = tasks;
    next_.store(0, std::memory_order_relaxed);
    busy_ = int(workers_.size());
    // Workers wake on a changed generation and remember the last one they served. A spurious
    // wake-up therefore never runs a job twice.
    ++generation_;
  }
  wake_.notify_all();
  TakeTasks();
  std::unique_lock<std::mutex> lock(mutex_);
  // Run returns only after every worker has left TakeTasks, because `fn` is held by pointer and
  // must outlive all calls to it.
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WorkerPool::WorkerLoop() {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    TakeTasks();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace zd3d8
