// Worker threads: see parallel.h.
#include "frontend/parallel.h"

#include "base/safe_output.h"

#include <atomic>
#include <system_error>
#include <cstdlib>
#include <thread>
#include <vector>

namespace veralin {

int thread_count() {
    if (const char* v = std::getenv("VERALIN_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end != v && n > 0) return n > 256 ? 256 : static_cast<int>(n);
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores ? static_cast<int>(cores) : 1;
}

void parallel_for(int count, int threads, const std::function<void(int, int)>& work) {
    if (count <= 0) return;
    if (threads > count) threads = count;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) work(i, 0);
        return;
    }
    std::atomic<int> next{0};
    auto run = [&](int worker) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i, worker);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    {
        // Workers start with the output signals blocked, so the handlers
        // run on this thread.  A thread that cannot be created (address
        // space or process limits) means fewer workers, down to this one.
        ScopedSignalBlock block;
        for (int w = 1; w < threads; ++w) {
            try {
                pool.emplace_back(run, w);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    run(0);
    for (auto& t : pool) t.join();
}

}  // namespace veralin
