// The render threads' pool: every task of a job runs exactly once, and Run returns only when
// all of them have finished, however the threads are scheduled. Many short jobs of changing
// sizes on more threads than the machine has cores make workers fall behind by whole jobs,
// which is where a task claimed for one job could be run again as a task of the next.
#include "platform/d3d8/soft/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

TEST(WorkerPool, EveryTaskRunsOnceAndBeforeRunReturns) {
  for (int threads : {2, 3, 8}) {
    zd3d8::WorkerPool pool(threads);
    constexpr int kMaxTasks = 40;
    std::vector<std::atomic<int>> runs(kMaxTasks);
    for (int job = 0; job < 20000; ++job) {
      const int tasks = 1 + (job * 7) % kMaxTasks;
      for (auto& r : runs) r.store(0, std::memory_order_relaxed);
      pool.Run(tasks, [&](int task) {
        ASSERT_GE(task, 0);
        ASSERT_LT(task, tasks);
        runs[task].fetch_add(1, std::memory_order_relaxed);
      });
      for (int t = 0; t < kMaxTasks; ++t)
        ASSERT_EQ(runs[t].load(std::memory_order_relaxed), t < tasks ? 1 : 0)
            << "threads " << threads << ", job " << job << ", task " << t;
    }
  }
}

// A started job runs on the workers while the caller goes on; jobs run meanwhile run on the
// caller alone, and Finish returns when every started task has run once.
TEST(WorkerPool, StartedJobRunsBesideTheCallerAndFinishWaitsForIt) {
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    zd3d8::WorkerPool pool(threads);
    for (int job = 0; job < 2000; ++job) {
      std::vector<std::atomic<int>> started(1 + job % 30), inline_(3);
      pool.Start(int(started.size()), [&](int task) { started[size_t(task)]++; });
      EXPECT_EQ(pool.Started(), true);
      pool.Run(3, [&](int task) { inline_[size_t(task)]++; });
      for (auto& r : inline_) EXPECT_EQ(r.load(), 1);
      pool.Finish();
      EXPECT_EQ(pool.Started(), false);
      for (auto& r : started) ASSERT_EQ(r.load(), 1) << "job " << job;
    }
    pool.Finish();  // nothing open: returns at once
  }
  // A pool that ends with a job still open runs it to the end first.
  std::atomic<int> runs{0};
  {
    zd3d8::WorkerPool pool(2);
    pool.Start(50, [&](int) { runs++; });
  }
  EXPECT_EQ(runs.load(), 50);
}

TEST(WorkerPool, NoTasksAndOneThreadRunOnTheCaller) {
  zd3d8::WorkerPool single(1);
  EXPECT_EQ(single.threads(), 1);
  int runs = 0;
  single.Run(5, [&](int) { ++runs; });
  EXPECT_EQ(runs, 5);
  zd3d8::WorkerPool pool(2);
  pool.Run(0, [&](int) { ++runs; });
  EXPECT_EQ(runs, 5);
}

}  // namespace
