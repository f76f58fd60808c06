#include "Tools/calibration/engine/ParallelTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

namespace KOV {
namespace {

TEST(ParallelTasks, EveryTaskRunsOnceWhateverTheThreads) {
  for (const unsigned threads : {1u, 3u, 64u}) {
    std::vector<std::atomic<int>> runs(50);
    RunInParallel(threads, runs.size(), [&runs](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_EQ(runs[i], 1) << "task " << i << " on " << threads << " threads";
  }
  RunInParallel(3, 0, [](std::size_t) { ADD_FAILURE() << "no task to run"; });
}

// A task that throws stops the run, and the caller gets its exception on any number of threads.
TEST(ParallelTasks, AThrowingTaskReachesTheCaller) {
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_THROW(RunInParallel(threads, 40,
                               [](std::size_t i) {
                                 if (i == 7) throw std::runtime_error("bad camera");
                               }),
                 std::runtime_error)
        << threads;
  }
}

// A task that starts tasks runs them itself: a value its thread moves is seen by them too.
TEST(ParallelTasks, TasksOfATaskRunOnItsThread) {
  constexpr std::size_t kOuter = 4, kInner = 5;
  std::vector<std::thread::id> outer(kOuter), inner(kOuter * kInner);
  RunInParallel(kOuter, kOuter, [&](std::size_t i) {
    outer[i] = std::this_thread::get_id();
    RunInParallel(kOuter, kInner,
                  [&, i](std::size_t j) { inner[i * kInner + j] = std::this_thread::get_id(); });
  });
  for (std::size_t k = 0; k < inner.size(); ++k) EXPECT_EQ(inner[k], outer[k / kInner]) << k;
  EXPECT_GE(MachineThreads(), 1u);
}

// Run under taskset, or on one core of a busy machine, the work is split for the cores the
// process may use, not for all the machine has.
TEST(ParallelTasks, MachineThreadsAreTheCoresTheThreadMayRunOn) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  EXPECT_EQ(MachineThreads(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(MachineThreads(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
}

}  // namespace
}  // namespace KOV
