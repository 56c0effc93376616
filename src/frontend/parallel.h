// Worker threads for independent items (pairwise distances, bootstrap trials).
//
// thread_count() reads VERALIN_THREADS (1 = serial); the default is the number
// of cores.  parallel_for hands out items 0..count-1 in order to the workers;
// callers keep per-item results and emit messages afterwards in item order,
// so output never depends on the number of threads.
#pragma once

#include <functional>

namespace veralin {

/// Threads to use: VERALIN_THREADS when it is a positive integer, else the cores.
int thread_count();

/// Calls work(item, worker) for every item 0..count-1 on up to `threads`
/// threads; worker is 0..threads-1 and lets callers keep one work area per
/// thread.  Returns when every item is done.
void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& work);

}  // namespace veralin
