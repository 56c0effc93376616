// Worker threads: see parallel.h.
#include "base/parallel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/safe_output.h"

namespace veralin {

void parallel_for(int count, int threads, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    if (threads > count) threads = count;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) work(i, 0);
        return;
    }
    std::vector<DeferredMessages> kept(static_cast<std::size_t>(count));
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<int> next{0};
    auto run = [&](int worker) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            DeferredMessages* previous = defer_messages(&kept[static_cast<std::size_t>(i)]);
            work(i, worker);
            defer_messages(previous);
            {
                std::lock_guard<std::mutex> g(lock);
                done[static_cast<std::size_t>(i)] = 1;
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    {
        // Workers start with the output signals blocked, so the handlers
        // that remove temporary outputs run on this thread.
        ScopedSignalBlock block;
        for (int w = 0; w < threads; ++w) {
            try {
                pool.emplace_back(run, w);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones running share the items
            }
        }
    }
    if (pool.empty()) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i, 0);
        return;
    }
    // This thread shows each item's messages in item order as items finish.
    int shown = 0;
    while (shown < count) {
        int ready = shown;
        {
            std::unique_lock<std::mutex> g(lock);
            finished.wait(g, [&] { return done[static_cast<std::size_t>(shown)] != 0; });
            while (ready < count && done[static_cast<std::size_t>(ready)]) ++ready;
        }
        for (; shown < ready; ++shown) kept[static_cast<std::size_t>(shown)].emit();
    }
    for (auto& t : pool) t.join();
}

}  // namespace veralin
