// Threaded pairwise stages give exactly the serial output: the same message
// bytes in the same order and bit-identical distance matrices.
#include <gtest/gtest.h>

#include <cstring>

#include "base/messages.h"
#include "pairwise/pairwise.h"
#include "pairwise_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

struct Outcome {
    std::string text;
    std::vector<double> distances;
};

enum class Stage { full, fast };

// Builds a new store for each call, so no run sees distances left by another. The capture is
// opened after the store is built and holds the stage's messages.
Outcome run(Stage stage, const std::vector<std::string>& family, int threads, const MatrixSlots& slots,
            Parameters params) {
    Alignment store = testing::make_store(family, testing::AMINO);
    ScopedCapture cap;
    if (stage == Stage::full)
        EXPECT_EQ(full_pairwise_distances(store, params, slots, 0, store.nseqs, 0, store.nseqs, threads), 1);
    else
        EXPECT_EQ(fast_pairwise_distances(store, params, 0, store.nseqs, 0, store.nseqs, threads), 1);
    Outcome o{cap.text, {}};
    // Row and column 0 are copied too, so 40 sequences give 41 x 41 values to compare.
    for (int i = 0; i <= store.nseqs; ++i)
        for (int j = 0; j <= store.nseqs; ++j) o.distances.push_back(store.distance_matrix(i, j));
    return o;
}

TEST(PairwiseThreads, ThreadedRunsEqualTheSerialRun) {
    // 40 sequences: 780 pairs, enough for every worker many times over; the
    // lengths differ so pairs finish out of order.
    auto family = testing::random_family(40, 90, 11, 0.35);
    // Halves sequences 0, 7, 14, 21, 28 and 35.
    for (int s = 0; s < 40; s += 7) family[s] = family[s].substr(0, family[s].size() / 2);
    MatrixSlots slots;
    ASSERT_TRUE(load_matrix_slot(slots, MatrixSlotId::pairwise, testing::source_dir() + "/data/matrices/blosum62",
                                 "blosum62", 1));
    struct Case {
        const char* name;
        Stage stage;
        int debug;
        int ktuple;
    };
    for (const Case& c : {Case{"full", Stage::full, 0, 1}, Case{"full_debug", Stage::full, 2, 1},
                          Case{"fast_k1", Stage::fast, 0, 1}, Case{"fast_k2", Stage::fast, 0, 2}}) {
        SCOPED_TRACE(c.name);
        Parameters params;
        params.debug = c.debug;
        params.ktuple = c.ktuple;
        Outcome serial = run(c.stage, family, 1, slots, params);
        // Finding the last pair's line proves that the serial text is complete enough to compare;
        // two empty texts would match as well. The full stage pads the numbers to four places, the
        // fast stage does not.
        ASSERT_NE(serial.text.find(c.stage == Stage::full ? "(  39:  40)" : "(39:40)"), std::string::npos);
        for (int threads : {2, 7, 16}) {
            Outcome threaded = run(c.stage, family, threads, slots, params);
            EXPECT_EQ(threaded.text, serial.text) << threads << " threads";
            // The sizes must agree before memcmp, which reads the serial length from both buffers.
            // Comparing bytes is stricter than == on doubles: 0.0 and -0.0 would count as
            // different.
            ASSERT_EQ(threaded.distances.size(), serial.distances.size());
            EXPECT_EQ(std::memcmp(threaded.distances.data(), serial.distances.data(),
                                  serial.distances.size() * sizeof(double)),
                      0)
                << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace veralin
