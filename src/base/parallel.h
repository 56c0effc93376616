// Worker threads for independent items (pairwise distances, bootstrap trials,
// alignment scores).
//
// parallel_for hands out items 0..count-1 in order to the workers.  The
// messages a worker sends while it runs an item (error, warning, info, print)
// are kept with that item, and the thread that called parallel_for shows
// them in item order as soon as every earlier item is done: the output is
// exactly what a serial run gives, whatever the number of threads, and only
// the calling thread (in the editor, the toolkit's) reaches the message sink.
// The thread count is the caller's: engines take it as an argument, and only
// the front end reads VERALIN_THREADS.
#pragma once

#include <functional>

namespace veralin {

/// Calls work(item, worker) for every item 0..count-1 on up to `threads`
/// threads; worker is 0..threads-1 and lets callers keep one work area per
/// thread.  With one thread (or one item) everything runs on the calling
/// thread.  A thread that cannot be created means fewer workers, down to the
/// calling thread alone.  Returns when every item is done and shown.
void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& work);

}  // namespace veralin
