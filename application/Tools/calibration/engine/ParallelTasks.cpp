#include "Tools/calibration/engine/ParallelTasks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace KOV {

namespace {
/// Whether the calling thread runs a task of RunInParallel.
thread_local bool insideTask = false;
}  // namespace

unsigned MachineThreads() {
#if defined(__linux__)
  // More threads than the process may run on take turns on its cores: every batch then waits
  // for the task that lost its core last.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

void RunInParallel(unsigned threads, std::size_t count,
                   const std::function<void(std::size_t)>& task) {
  const std::size_t helpers = std::min<std::size_t>(threads, count);
  if (helpers <= 1 || insideTask) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  // A task that throws ends the run; the caller gets the exception, as it would on one thread.
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&] {
    insideTask = true;
    try {
      for (std::size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      next = count;
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
    insideTask = false;
  };
  std::vector<std::thread> pool;
  pool.reserve(helpers - 1);
  for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  // Buffers up to 32 MB (a board trace of 1280 x 960 pixels) come from the heap, and up to
  // 512 MB of free heap stay in the process.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

}  // namespace KOV
