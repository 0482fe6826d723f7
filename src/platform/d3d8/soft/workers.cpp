// The device's worker threads: they sleep until a job is posted and take tasks by number
// until none is left. The caller takes tasks too and waits only for tasks that were taken,
// never for a worker to wake: on a busy machine a late worker simply finds nothing to do.
// Draws follow each other closely, so a worker that has finished polls for the next job
// for a short while before it sleeps, and the caller polls for the last tasks before it
// blocks: waking a sleeping thread costs more than the tasks of a small job.
#include "platform/d3d8/soft/workers.h"

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zd3d8 {
namespace {

// How long a thread polls before it sleeps.
constexpr std::chrono::microseconds kPollTime{50};

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Polls until `ready` holds or the poll time is over; true when it holds.
template <typename Ready>
bool PollFor(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + kPollTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkerPool::TakeTasks() {
  for (;;) {
    // One claim reads the job's size and takes a number together, so a thread that falls
    // behind by whole jobs can only take a number of the job that is open now. A task
    // taken is not yet counted done, so its job and `job_` stay in place until it is.
    const std::uint64_t claim = claims_.fetch_add(1, std::memory_order_acq_rel);
    const int tasks = int(claim >> 32), task = int(claim & 0xffffffffu);
    if (task >= tasks) return;
    (*job_.load(std::memory_order_acquire))(task);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks) {
      std::lock_guard<std::mutex> lock(mutex_);
      done_cv_.notify_all();
    }
  }
}

void WorkerPool::Publish(const std::function<void(int)>* fn, int tasks) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every number of the last job has been taken, so none is taken while the job is
    // published; storing the claims opens it.
    job_.store(fn, std::memory_order_release);
    done_.store(0, std::memory_order_release);
    claims_.store(std::uint64_t(tasks) << 32, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }
  wake_.notify_all();
}

void WorkerPool::Join(int tasks) {
  TakeTasks();
  PollFor([&] { return done_.load(std::memory_order_acquire) == tasks; });
  std::unique_lock<std::mutex> lock(mutex_);
  done_cv_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == tasks; });
}

void WorkerPool::Run(int tasks, const std::function<void(int)>& fn) {
  if (tasks <= 0) return;
  if (workers_.empty() || tasks == 1) {
    for (int i = 0; i < tasks; ++i) fn(i);
    return;
  }
  // One job at a time: while a started job keeps the workers busy, the caller takes tasks
  // alone, and shares what is left once they are free.
  int first = 0;
  for (; first < tasks && Started(); ++first) {
    if (StartedDone()) {
      Finish();
      break;
    }
    fn(first);
  }
  const int rest = tasks - first;
  if (rest <= 0) return;
  if (first == 0) {
    Publish(&fn, tasks);
    Join(tasks);
    return;
  }
  const std::function<void(int)> shifted = [&](int task) { fn(first + task); };
  Publish(&shifted, rest);
  Join(rest);
}

void WorkerPool::Start(int tasks, std::function<void(int)> fn) {
  Finish();
  if (tasks <= 0) return;
  started_ = std::move(fn);
  startedTasks_ = tasks;
  if (!workers_.empty()) Publish(&started_, tasks);
}

bool WorkerPool::StartedDone() const {
  return startedTasks_ > 0 && !workers_.empty() &&
         done_.load(std::memory_order_acquire) == startedTasks_;
}

void WorkerPool::Finish() {
  const int tasks = startedTasks_;
  if (tasks == 0) return;
  if (workers_.empty())
    for (int i = 0; i < tasks; ++i) started_(i);
  else
    Join(tasks);
  startedTasks_ = 0;
}

void WorkerPool::WorkerLoop() {
  unsigned long seen = 0;
  for (;;) {
    // A new job seen while polling is taken as one seen after sleeping: its tasks are
    // opened before its generation is counted.
    auto posted = [&] {
      return stop_.load(std::memory_order_acquire) ||
             generation_.load(std::memory_order_acquire) != seen;
    };
    if (!PollFor(posted)) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, posted);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = generation_.load(std::memory_order_acquire);
    TakeTasks();
  }
}

}  // namespace zd3d8
