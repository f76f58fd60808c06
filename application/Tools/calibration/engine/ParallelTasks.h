#pragma once
// Independent tasks run side by side: every task writes its own result, so whatever the
// caller sums up afterwards it sums in task order, the same for any number of threads.

#include <cstddef>
#include <functional>

namespace KOV {

/// Threads of the machine the process may run on (its CPU affinity, as taskset sets it), else
/// std::thread::hardware_concurrency(); at least one.
unsigned MachineThreads();

/// Runs task(0) ... task(count - 1) on up to `threads` threads, the calling one among them, and
/// returns once all have run. Tasks started by a task run on its thread, one after the other.
void RunInParallel(unsigned threads, std::size_t count,
                   const std::function<void(std::size_t)>& task);

/// Keeps freed memory in the process for reuse instead of handing it back to the system at
/// once. The renderings allocate and free image-sized buffers hundreds of times per iteration;
/// handed back each time, every new buffer came as fresh pages whose faults made the threads
/// rendering side by side wait for each other. The estimator calls it when it is made.
void KeepFreedMemoryForReuse();

}  // namespace KOV
