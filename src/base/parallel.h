// Worker threads for independent items (pairwise distances, bootstrap trials,
// alignment scores, the passes of one alignment step).
//
// parallel_for hands out items 0..count-1 in order to the workers.  The
// messages a worker sends while it runs an item (error, warning, info, print)
// are kept with that item, and the thread that called parallel_for shows
// them in item order as soon as every earlier item is done: the output is
// exactly what a serial run gives, whatever the number of threads, and only
// the calling thread (in the editor, the toolkit's) reaches the message sink.
// Items run ahead of the ones shown only while the messages kept for them
// stay below a bound, however many items a call has.
// The thread count is the caller's: engines take it as an argument, and only
// the front end reads VERALIN_THREADS.
//
// The threads come from a WorkerPool: started when a call first needs them,
// blocked while idle, reused by every later call.  The calling thread runs
// items too, as worker 0, and shows the finished items' messages between its
// own items and after them.  A call takes the threads idle at its start
// (starting new ones when the pool has fewer than it asks for); when that is
// fewer than it asked for, threads that come free while it still has items
// join it, and with none it runs on its calling thread alone.  So a call made
// from inside an item of another call (nested) never waits for a thread busy
// with the enclosing call, the threads of a level of nested calls go where
// items are left, and the threads running items at once never outnumber the
// largest thread count asked for (with the calls made from one thread of the
// program, as the front end and the editor make them).
//
// Contents: WorkerPool; worker_pool(), the process-wide pool; parallel_for.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace veralin {

/// A set of worker threads shared by every call of its parallel_for.  Threads
/// are started as calls need them (threads - 1 for a call asking `threads`,
/// the caller being the other), up to `max_workers`; a thread that cannot be
/// created leaves the pool smaller, and the calls share the threads it has.
/// Idle threads look for work for a few tens of microseconds, then block.
/// Ending the pool ends and joins its threads; no call may be running then.
class WorkerPool {
public:
    explicit WorkerPool(int max_workers = std::numeric_limits<int>::max());
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// parallel_for (below) on this pool's threads.
    void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& work);

    /// Threads of the pool idle at this moment: what a call started now
    /// could take besides its own thread.  Only a hint when other calls run
    /// at the same time.
    int idle_workers() const;
    /// Threads the pool has started so far.
    int started_workers() const;

private:
    struct Call;
    struct Worker;
    friend WorkerPool& worker_pool();
    void serve(Worker& worker);
    // A call of open_ with items left takes a thread that has come free: its
    // worker number goes to `number`.  nullptr when none.  Under lock_.
    Call* join_open_call(int& number);
    // In the child of a fork only the forking thread exists: the pool forgets
    // the threads it had (their records stay allocated and reachable, never
    // used) and starts new ones when a call needs them.
    void forget_workers_after_fork();

    mutable std::mutex lock_;                       ///< guards workers_ and idle_
    std::vector<std::unique_ptr<Worker>> workers_;  ///< every thread started
    std::vector<Worker*> idle_;                     ///< threads waiting for a call
    std::vector<Worker*> forgotten_;                ///< records of threads lost in a fork
    std::vector<Call*> open_;                       ///< calls running with fewer threads than asked
    int max_workers_;                               ///< most threads the pool starts
};

/// The pool behind parallel_for: the base layer's one piece of process-wide
/// state, started on first use and ended at process exit.  Tests may ask it
/// how many threads it holds; code that wants a pool of its own makes one.
WorkerPool& worker_pool();

/// How far the items of a parallel_for may run ahead of the calling thread
/// showing their messages: while the finished items waiting to be shown
/// keep this many bytes of messages or more, an item starts only when fewer
/// than the call's threads come before it unshown.
constexpr std::size_t KEPT_BYTES_AHEAD = std::size_t{16} << 20;

/// Calls work(item, worker) for every item 0..count-1 on up to `threads`
/// threads (never more than `count`); worker is 0..threads-1, unique among
/// the items of this call running at the same time, and lets callers keep one
/// work area per thread.  With one thread (or one item) everything runs on
/// the calling thread.  Fewer threads than asked may run the items: when no
/// more can be created, or, for a nested call, when the pool has fewer idle
/// ones; at least the calling thread does.  An exception leaving `work` ends
/// the process (std::terminate), as it would on a thread of its own, unless
/// the call asks for one thread or has one item.  Returns when every item is
/// done and shown.
void parallel_for(int count, int threads, const std::function<void(int item, int worker)>& work);

}  // namespace veralin
