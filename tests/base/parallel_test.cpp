// Worker threads: items run on several threads, their messages reach the sink
// from the calling thread only, in item order.
#include <gtest/gtest.h>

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

TEST(ParallelFor, MessagesOutsideTheWorkAreShownAtOnce) {
    ScopedCapture capture;
    parallel_for(4, 4, [](int, int) {});
    info("after");
    EXPECT_EQ(capture.text, "after\n");
}

}  // namespace
}  // namespace veralin
