// The guide tree fuzzer's seeds (fuzz/corpus/guide_tree/) and every input it
// ever failed on (data/fuzz/guide_tree/) run again through its harness: each
// read ends cleanly, and an accepted tree gives sound weights and groups.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/guide_tree_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(GuideTreeFuzzReplay, SavedInputsReadCleanly) {
    const auto inputs = testing::saved_fuzz_inputs("guide_tree", "trees");
    for (const std::string& path : inputs) {
        const std::string bytes = testing::read_file(path);
        SCOPED_TRACE(path);
        testing::TempDir work;
        fuzzing::run_guide_tree_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                     work.path());
    }
    EXPECT_FALSE(inputs.empty());
}

}  // namespace
}  // namespace veralin
