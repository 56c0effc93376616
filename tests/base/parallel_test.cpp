// Worker threads: items run on several threads, their messages reach the sink
// from the calling thread only, in item order.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/parallel.h"

namespace veralin {
namespace {

// Records every message with the thread that delivered it.
class ThreadRecordingSink : public CaptureSink {
public:
    std::vector<std::thread::id> threads;
    void info(std::string_view t) override {
        threads.push_back(std::this_thread::get_id());
        CaptureSink::info(t);
    }
    void print(std::string_view t) override {
        threads.push_back(std::this_thread::get_id());
        CaptureSink::print(t);
    }
    void error(std::string_view t) override {
        threads.push_back(std::this_thread::get_id());
        CaptureSink::error(t);
    }
};

class ParallelFor : public ::testing::TestWithParam<int> {};

TEST_P(ParallelFor, ShowsEveryItemsMessagesInItemOrderFromTheCallingThread) {
    ThreadRecordingSink sink;
    MessageSink* previous = set_message_sink(&sink);
    constexpr int count = 200;
    std::vector<int> ran(count, 0);
    parallel_for(count, GetParam(), [&](int item, int) {
        // Later items finish sooner, so the order must be restored.
        std::this_thread::sleep_for(std::chrono::microseconds((count - item) % 7 * 50));
        info("item %d", item);
        if (item % 50 == 0) error("at %d\n", item);
        print("<%d>", item);
        ++ran[item];
    });
    set_message_sink(previous);

    std::string expected;
    for (int item = 0; item < count; ++item) {
        expected += "item " + std::to_string(item) + "\n";
        if (item % 50 == 0) expected += "ERROR: at " + std::to_string(item) + "\n";
        expected += "<" + std::to_string(item) + ">";
        EXPECT_EQ(ran[item], 1) << item;
    }
    EXPECT_EQ(sink.text, expected);
    for (std::thread::id id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Threads, ParallelFor, ::testing::Values(1, 2, 8, 300));

// While the calling thread is held up (here by its own first item), the
// other threads run ahead of the items it has shown only until the messages
// kept for it reach their bound: memory stays bounded however many items.
TEST(ParallelFor, ItemsRunAheadOfTheShownOnesOnlyWhileTheirMessagesFit) {
    class CountingSink : public SilentSink {
    public:
        std::atomic<int> shown{0};
        void print(std::string_view) override { shown.fetch_add(1); }
    } sink;
    MessageSink* previous = set_message_sink(&sink);
    const std::string text(4096, 'x');
    constexpr int threads = 4;
    const int count = static_cast<int>(3 * KEPT_BYTES_AHEAD / text.size());
    std::atomic<int> finished{0}, most_ahead{0};
    std::atomic<bool> slowed{false};
    std::vector<int> ran(count, 0);
    parallel_for(count, threads, [&](int item, int worker) {
        const int ahead = finished.load() - sink.shown.load();
        for (int m = most_ahead.load(); ahead > m && !most_ahead.compare_exchange_weak(m, ahead);) {
        }
        if (worker == 0 && !slowed.exchange(true)) {
            // Held up until the others have run past the bound, or have
            // stopped for a while.
            const int past = static_cast<int>(KEPT_BYTES_AHEAD / text.size()) + 4 * threads;
            int last = -1;
            auto since = std::chrono::steady_clock::now();
            for (int f = finished.load(); f < past; f = finished.load()) {
                const auto now = std::chrono::steady_clock::now();
                if (f != last) {
                    last = f;
                    since = now;
                } else if (now - since > std::chrono::milliseconds(300)) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        print("%s", text.c_str());
        ++ran[item];
        finished.fetch_add(1);
    });
    set_message_sink(previous);
    EXPECT_EQ(sink.shown.load(), count);
    for (int item = 0; item < count; ++item) EXPECT_EQ(ran[item], 1) << item;
    EXPECT_LE(most_ahead.load(), static_cast<int>(KEPT_BYTES_AHEAD / text.size()) + 2 * threads);
}

TEST(ParallelFor, MessagesOutsideTheWorkAreShownAtOnce) {
    ScopedCapture capture;
    parallel_for(4, 4, [](int, int) {});
    info("after");
    EXPECT_EQ(capture.text, "after\n");
}

// Marks the worker numbers in use by the running items of one call: a number
// taken twice at once, or one beyond the call's threads, is a fault.
class WorkerNumbers {
public:
    explicit WorkerNumbers(int threads) : threads_(threads), busy_(new std::atomic<bool>[threads]) {
        for (int w = 0; w < threads; ++w) busy_[w] = false;
    }
    void enter(int worker) {
        if (worker < 0 || worker >= threads_ || busy_[worker].exchange(true)) faults.fetch_add(1);
    }
    void leave(int worker) {
        if (worker >= 0 && worker < threads_) busy_[worker] = false;
    }
    std::atomic<int> faults{0};
private:
    int threads_;
    std::unique_ptr<std::atomic<bool>[]> busy_;
};

// Calls made from inside the items of another call: a pool with more idle
// threads than the outer call takes lends them to the inner calls; a pool
// the outer call fills runs the inner calls on their calling threads.
struct NestedCase {
    int max_workers;    // threads the pool may start
    int outer_threads;  // asked by the outer call
    int inner_threads;  // asked by each inner call
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << "pool of " << c.max_workers << ", outer " << c.outer_threads << ", inner " << c.inner_threads << " threads";
}

class NestedCalls : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedCalls, KeepMessagesInOrderAndWorkerNumbersApart) {
    const NestedCase c = GetParam();
    WorkerPool pool(c.max_workers);
    ThreadRecordingSink sink;
    MessageSink* previous = set_message_sink(&sink);
    constexpr int outer_count = 9;
    constexpr int inner_count = 25;
    const int outer_used = std::min(c.outer_threads, outer_count);
    WorkerNumbers outer_numbers(outer_used);
    std::vector<std::unique_ptr<WorkerNumbers>> inner_numbers;
    for (int i = 0; i < outer_count; ++i)
        inner_numbers.push_back(std::make_unique<WorkerNumbers>(std::min(c.inner_threads, inner_count)));
    std::vector<std::vector<int>> ran(outer_count, std::vector<int>(inner_count, 0));
    pool.parallel_for(outer_count, c.outer_threads, [&](int outer, int outer_worker) {
        outer_numbers.enter(outer_worker);
        info("outer %d", outer);
        pool.parallel_for(inner_count, c.inner_threads, [&](int inner, int inner_worker) {
            std::this_thread::sleep_for(std::chrono::microseconds((inner_count - inner) % 5 * 40));
            inner_numbers[outer]->enter(inner_worker);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            print("<%d.%d>", outer, inner);
            ++ran[outer][inner];
            inner_numbers[outer]->leave(inner_worker);
        });
        info("end %d", outer);
        outer_numbers.leave(outer_worker);
    });
    set_message_sink(previous);

    std::string expected;
    for (int outer = 0; outer < outer_count; ++outer) {
        expected += "outer " + std::to_string(outer) + "\n";
        for (int inner = 0; inner < inner_count; ++inner) {
            expected += "<" + std::to_string(outer) + "." + std::to_string(inner) + ">";
            EXPECT_EQ(ran[outer][inner], 1) << outer << "." << inner;
        }
        expected += "end " + std::to_string(outer) + "\n";
        EXPECT_EQ(inner_numbers[outer]->faults, 0) << outer;
    }
    EXPECT_EQ(sink.text, expected);
    EXPECT_EQ(outer_numbers.faults, 0);
    for (std::thread::id id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_LE(pool.started_workers(), std::max(c.outer_threads, c.inner_threads) - 1);
    EXPECT_EQ(pool.idle_workers(), pool.started_workers());
}

INSTANTIATE_TEST_SUITE_P(Pools, NestedCalls,
                         ::testing::Values(NestedCase{100, 4, 4},   // outer fills the pool: inner calls inline
                                           NestedCase{100, 2, 8},   // idle threads lent to inner calls
                                           NestedCase{100, 8, 2},   // more outer threads than inner
                                           NestedCase{3, 8, 8},     // fewer threads than asked
                                           NestedCase{0, 4, 4},     // no threads at all
                                           NestedCase{100, 1, 6},   // serial outer, parallel inner
                                           NestedCase{1, 2, 4}));   // inner calls get the thread once free

// Many short calls one after the other, as one alignment step after another
// makes them: every item runs once, with its messages in order, and every
// thread is back on the idle list when a call returns.
TEST(ParallelFor, ManySmallCallsInARow) {
    WorkerPool pool;
    ScopedCapture capture;
    std::string expected;
    std::vector<int> ran(5, 0);
    for (int call = 0; call < 3000; ++call) {
        const int count = 2 + call % 4;
        const int threads = call % 7 == 0 ? 15 : count;
        WorkerNumbers numbers(std::min(count, threads));
        pool.parallel_for(count, threads, [&](int item, int worker) {
            numbers.enter(worker);
            ++ran[item];
            if (item == count - 1) print("%d;", call);
            numbers.leave(worker);
        });
        expected += std::to_string(call) + ";";
        ASSERT_EQ(numbers.faults, 0) << call;
        ASSERT_EQ(pool.idle_workers(), pool.started_workers()) << call;
    }
    EXPECT_EQ(capture.text, expected);
    EXPECT_EQ(ran[0], 3000);
    EXPECT_EQ(ran[1], 3000);
    EXPECT_EQ(pool.started_workers(), 4);
}

// A call asking for more threads than it has items takes one per item, and
// numbers them below the item count, so work areas sized by the item count
// are enough.
TEST(ParallelFor, MoreThreadsThanItemsNumbersWorkersBelowTheItemCount) {
    WorkerPool pool;
    for (int count : {1, 2, 3, 7}) {
        WorkerNumbers numbers(count);
        std::vector<std::atomic<int>> ran(static_cast<std::size_t>(count));
        pool.parallel_for(count, 15, [&](int item, int worker) {
            numbers.enter(worker);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++ran[static_cast<std::size_t>(item)];
            numbers.leave(worker);
        });
        EXPECT_EQ(numbers.faults, 0) << count;
        for (int item = 0; item < count; ++item) EXPECT_EQ(ran[static_cast<std::size_t>(item)], 1) << count;
        EXPECT_EQ(pool.started_workers(), count - 1);
    }
}

// The threads a pool starts end with it.
TEST(ParallelFor, EndingThePoolEndsItsThreads) {
    auto threads_of_process = [] {
        int n = 0;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.') ++n;
            closedir(d);
        }
        return n;
    };
    const int before = threads_of_process();
    {
        WorkerPool pool;
        pool.parallel_for(50, 6, [](int, int) { std::this_thread::sleep_for(std::chrono::microseconds(100)); });
        EXPECT_EQ(pool.started_workers(), 5);
        EXPECT_EQ(threads_of_process(), before + 5);
    }
    EXPECT_EQ(threads_of_process(), before);
}

// The process-wide pool is the one parallel_for uses, and it keeps its
// threads from one call to the next.
TEST(ParallelFor, ReusesTheProcessPoolsThreads) {
    parallel_for(10, 3, [](int, int) {});
    const int started = worker_pool().started_workers();
    EXPECT_GE(started, 2);
    for (int call = 0; call < 100; ++call) parallel_for(10, 3, [](int, int) {});
    EXPECT_EQ(worker_pool().started_workers(), started);
}

// A child forked while the pool has threads has none of them: its calls start
// threads of their own instead of waiting for the parent's, and it exits
// without waiting for them either.
TEST(ParallelForDeathTest, AForkedChildStartsThreadsOfItsOwn) {
    // Every worker runs an item before the fork, all four at once, so none is
    // still starting up when the child is made: a thread in its start-up may
    // hold a lock of the runtime (the sanitizers' thread registry) that the
    // child would wait for forever when it starts threads of its own.
    std::atomic<int> arrived{0};
    parallel_for(4, 4, [&](int, int) {
        arrived.fetch_add(1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < 4 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    });
    ASSERT_EQ(arrived.load(), 4);
    ASSERT_GE(worker_pool().started_workers(), 3);
    EXPECT_EXIT(
        {
            std::atomic<int> sum{0};
            parallel_for(100, 4, [&](int item, int) { sum += item; });
            std::exit(sum == 4950 && worker_pool().started_workers() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veralin
