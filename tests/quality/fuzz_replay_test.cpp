// The colour file fuzzer's seeds (fuzz/corpus/color_files/) and every input
// it ever failed on (data/fuzz/color_files/) run again through its harness:
// each load, colouring and printer file read ends cleanly within the
// tables' limits.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/color_files_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(ColorFilesFuzzReplay, SavedInputsLoadAndColourCleanly) {
    const auto inputs = testing::saved_fuzz_inputs("color_files", "quality");
    for (const std::string& path : inputs) {
        const std::string bytes = testing::read_file(path);
        SCOPED_TRACE(path);
        testing::TempDir work;
        fuzzing::run_color_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), work.path());
    }
    EXPECT_FALSE(inputs.empty());
}

}  // namespace
}  // namespace veralin
