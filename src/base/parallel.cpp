// Worker threads: see parallel.h.
//
// Contents: spinning helpers; WorkerPool::Call (one parallel_for in
// progress); WorkerPool::Worker (one pooled thread); the pool; worker_pool()
// and parallel_for.
//
// A call hands itself to each thread it takes from the idle list through
// the thread's own slot, then runs items itself; once every item is handed
// out it takes back the hand-over from the threads that have not come.  A
// call that got fewer threads than it asked for is open: a thread done with
// its call joins the first open call with items left before it goes idle.
// Items are numbered out by one counter; each finished item raises its flag,
// and the calling thread shows the kept messages of the finished items in
// order.  A thread puts itself back on the idle list before it leaves the
// call, so that when a call returns every thread it took is idle again for
// the next one.
#include "base/parallel.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "base/messages.h"
#include "base/safe_output.h"

namespace veralin {

namespace {

// How long an idle thread looks for its next call before it blocks: steps
// of an alignment follow each other closely, and waking a blocked thread
// costs more than a short look.
constexpr std::chrono::microseconds IDLE_SPIN{50};
// How long a caller looks for the next item to show before it blocks, and a
// thread held back for the caller to catch up looks before it blocks.
constexpr std::chrono::microseconds SHOW_SPIN{20};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Asks `ready` until it says yes or `limit` has passed; its last answer.
template <class Ready>
bool spin_until(Ready ready, std::chrono::microseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (ready()) return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() - start >= limit) return ready();
    }
}

}  // namespace

// One parallel_for in progress, on the calling thread's stack.
struct WorkerPool::Call {
    Call(const std::function<void(int, int)>& work_, int count_, int threads_)
        : work(work_), count(count_), kept(static_cast<std::size_t>(count_)),
          done(new std::atomic<bool>[static_cast<std::size_t>(count_)]) {
        for (int i = 0; i < count; ++i) done[i].store(false, std::memory_order_relaxed);
        threads = threads_;
    }

    const std::function<void(int, int)>& work;
    const int count;
    std::atomic<int> next{0};                  ///< the next item to hand out
    std::vector<DeferredMessages> kept;        ///< each item's messages
    std::unique_ptr<std::atomic<bool>[]> done;  ///< each item finished
    std::mutex lock;
    std::condition_variable changed;  ///< an item finished or a thread left (caller waiting)
    int attached = 0;                 ///< pooled threads still in the call (under lock)
    bool waiting = false;             ///< the caller blocks on `changed` (under lock)
    int shown = 0;                    ///< items whose messages are shown (calling thread only)
    std::atomic<int> shown_at{0};     ///< `shown`, for the pooled threads
    std::atomic<std::size_t> unshown_bytes{0};  ///< of the messages kept by finished items not shown
    std::atomic<int> held_back{0};    ///< pooled threads waiting for the caller to show (changed under lock)
    std::condition_variable caught_up;  ///< the caller has shown more items (threads held back)
    int threads = 0;                  ///< worker numbers are 0..threads-1
    int numbered = 1;                 ///< worker numbers given out so far (under the pool's lock)

    // Runs item i as `worker` with its messages kept.  An exception leaving
    // the item ends the process, as it would on a thread of its own.
    void run_item(int i, int worker) noexcept {
        DeferredMessages* previous = defer_messages(&kept[static_cast<std::size_t>(i)]);
        work(i, worker);
        defer_messages(previous);
        unshown_bytes.fetch_add(kept[static_cast<std::size_t>(i)].bytes());
        done[i].store(true, std::memory_order_release);
    }

    // A pooled thread: items until none are left.
    void run_items(int worker) noexcept {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            wait_to_start(i);
            run_item(i, worker);
            std::lock_guard<std::mutex> g(lock);
            if (waiting) changed.notify_one();
        }
    }

    // A pooled thread is done with the call; it touches nothing of it after.
    void leave() {
        std::lock_guard<std::mutex> g(lock);
        if (--attached == 0 && waiting) changed.notify_one();
    }

    // Whether item i may start: the messages kept for the calling thread
    // are below the bound, or i is among the first items it has not shown
    // (so the items it waits for always run).
    bool may_start(int i, int shown_now) const {
        return i - shown_now < threads || unshown_bytes.load() < KEPT_BYTES_AHEAD;
    }

    // A pooled thread about to run item i waits while it may not start: the
    // kept messages of a calling thread that falls behind (busy with a long
    // item of its own, or given little processor time) stay bounded.
    void wait_to_start(int i) {
        auto clear = [&] { return may_start(i, shown_at.load()); };
        if (clear() || spin_until(clear, SHOW_SPIN)) return;
        std::unique_lock<std::mutex> g(lock);
        held_back.fetch_add(1);
        caught_up.wait(g, clear);
        held_back.fetch_sub(1);
    }

    // The calling thread: items as worker 0 while any are left, showing the
    // finished items' messages in order between them; it catches up first
    // while item i may not start.
    void run_own_items() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            while (!may_start(i, shown)) show_next();
            run_item(i, 0);
            show_finished();
        }
    }

    // The calling thread: waits until the first item not shown is done, then
    // shows it and what is finished after it.
    void show_next() {
        auto finished = [&] { return done[shown].load(std::memory_order_acquire); };
        if (!spin_until(finished, SHOW_SPIN)) {
            std::unique_lock<std::mutex> g(lock);
            waiting = true;
            changed.wait(g, finished);
            waiting = false;
        }
        show_finished();
    }

    // The calling thread, every item handed out: shows the rest in order as
    // they finish, then waits until every pooled thread has left.
    void finish() {
        while (shown < count) show_next();
        std::unique_lock<std::mutex> g(lock);
        waiting = true;
        changed.wait(g, [&] { return attached == 0; });
    }

    // The calling thread: the kept messages of the items finished so far
    // after the last one shown, as one burst.
    void show_finished() {
        auto ready = [&] { return shown < count && done[shown].load(std::memory_order_acquire); };
        if (!ready()) return;
        {
            MessageBurst burst;
            while (ready()) {
                DeferredMessages& item = kept[static_cast<std::size_t>(shown++)];
                const std::size_t bytes = item.bytes();
                item.emit();
                unshown_bytes.fetch_sub(bytes);
            }
        }
        // A thread held back either sees the new count, or waits already
        // and is woken: both sides go through sequentially consistent steps.
        shown_at.store(shown);
        if (held_back.load() > 0) {
            std::lock_guard<std::mutex> g(lock);
            caught_up.notify_all();
        }
    }
};

// One pooled thread and the slot through which it gets its calls.
struct WorkerPool::Worker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<Call*> call{nullptr};  ///< the call handed over, not yet taken
    int index = 0;                     ///< its worker number in that call
    bool sleeping = false;             ///< blocked on `wake` (under lock)
    bool stop = false;                 ///< the pool ends (under lock)

    // Hands over `c`, in which this thread is worker `worker`.
    void give(Call* c, int worker) {
        index = worker;
        call.store(c, std::memory_order_release);
        std::lock_guard<std::mutex> g(lock);
        if (sleeping) wake.notify_one();
    }

    // Takes back `c` if this thread has not taken it yet.
    bool take_back(Call* c) {
        return call.compare_exchange_strong(c, nullptr, std::memory_order_acq_rel);
    }

    // The next call handed over; nullptr when the pool ends.
    Call* take() {
        auto given = [&] { return call.load(std::memory_order_acquire) != nullptr; };
        for (;;) {
            if (!spin_until(given, IDLE_SPIN)) {
                std::unique_lock<std::mutex> g(lock);
                sleeping = true;
                wake.wait(g, [&] { return given() || stop; });
                sleeping = false;
                if (!given()) return nullptr;
            }
            if (Call* c = call.exchange(nullptr, std::memory_order_acq_rel)) return c;
            // taken back before this thread got to it: wait for the next
        }
    }
};

WorkerPool::WorkerPool(int max_workers) : max_workers_(std::max(0, max_workers)) {}

WorkerPool::~WorkerPool() {
    for (auto& w : workers_) {
        std::lock_guard<std::mutex> g(w->lock);
        w->stop = true;
        w->wake.notify_one();
    }
    for (auto& w : workers_) w->thread.join();
}

void WorkerPool::serve(Worker& w) {
    while (Call* c = w.take()) {
        int number = w.index;
        while (c) {
            c->run_items(number);
            // A call that started with fewer threads than it asked for takes
            // this one now, if it still has items to hand out.
            Call* next = nullptr;
            {
                std::lock_guard<std::mutex> g(lock_);
                next = join_open_call(number);
                if (!next) idle_.push_back(&w);
            }
            c->leave();
            c = next;
        }
    }
}

WorkerPool::Call* WorkerPool::join_open_call(int& number) {
    for (std::size_t k = 0; k < open_.size(); ++k) {
        Call* c = open_[k];
        if (c->next.load(std::memory_order_relaxed) >= c->count) continue;
        number = c->numbered++;
        if (c->numbered == c->threads) open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
        std::lock_guard<std::mutex> g(c->lock);
        ++c->attached;
        return c;
    }
    return nullptr;
}

int WorkerPool::idle_workers() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(idle_.size());
}

int WorkerPool::started_workers() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(workers_.size());
}

void WorkerPool::forget_workers_after_fork() {
    for (auto& w : workers_) forgotten_.push_back(w.release());
    workers_.clear();
    idle_.clear();
    open_.clear();
}

void WorkerPool::parallel_for(int count, int threads, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) work(i, 0);
        return;
    }
    Call call(work, count, threads);
    std::vector<Worker*> taken;
    {
        const std::size_t wanted = static_cast<std::size_t>(threads - 1);
        std::lock_guard<std::mutex> g(lock_);
        const std::size_t most = std::min(wanted, static_cast<std::size_t>(max_workers_));
        if (workers_.size() < most) {
            // Threads start with the output signals blocked, so the handlers
            // that remove temporary outputs run on the program's own thread.
            ScopedSignalBlock block;
            while (workers_.size() < most) {
                auto w = std::make_unique<Worker>();
                Worker* raw = w.get();
                try {
                    w->thread = std::thread([this, raw] { serve(*raw); });
                } catch (const std::system_error&) {
                    break;  // no more threads to be had: the ones there share the items
                }
                workers_.push_back(std::move(w));
                idle_.push_back(raw);
            }
        }
        const std::size_t n = std::min(wanted, idle_.size());
        taken.assign(idle_.end() - static_cast<std::ptrdiff_t>(n), idle_.end());
        idle_.resize(idle_.size() - n);
        call.attached = static_cast<int>(n);
        call.numbered = static_cast<int>(n) + 1;
        if (call.numbered < threads) open_.push_back(&call);  // threads that come free may join
    }
    for (std::size_t k = 0; k < taken.size(); ++k) taken[k]->give(&call, static_cast<int>(k) + 1);
    call.run_own_items();
    // Every item is handed out: no thread joins from now on, and the threads
    // given the call that have not come yet (busy elsewhere on the processor,
    // or slow to wake) are not waited for.
    int returned = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto open = std::find(open_.begin(), open_.end(), &call);
        if (open != open_.end()) open_.erase(open);
        for (Worker* w : taken)
            if (w->take_back(&call)) {
                idle_.push_back(w);
                ++returned;
            }
    }
    if (returned > 0) {
        std::lock_guard<std::mutex> g(call.lock);
        call.attached -= returned;
    }
    call.finish();
}

WorkerPool& worker_pool() {
    static WorkerPool pool;
    static const int registered = pthread_atfork(
        [] { worker_pool().lock_.lock(); }, [] { worker_pool().lock_.unlock(); },
        [] {
            WorkerPool& p = worker_pool();
            p.forget_workers_after_fork();
            p.lock_.unlock();
        });
    static_cast<void>(registered);
    return pool;
}

void parallel_for(int count, int threads, const std::function<void(int, int)>& work) {
    worker_pool().parallel_for(count, threads, work);
}

}  // namespace veralin
