// The command-line fuzzer's seeds (fuzz/corpus/command_line/) and every
// input it ever failed on (data/fuzz/command_line/) run again through its
// harness: parsing, choice matching and the front-end preparation end
// cleanly, in a directory holding the files the arguments may name.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/command_line_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(CommandLineFuzzReplay, SavedArgumentVectorsRunCleanly) {
    testing::TempDir work;
    fuzzing::write_command_line_files(work.path());
    const auto inputs = testing::saved_fuzz_inputs("command_line", "frontend");
    for (const std::string& path : inputs) {
        const std::string bytes = testing::read_file(path);
        SCOPED_TRACE(path);
        fuzzing::run_command_line_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                       work.path());
    }
    EXPECT_FALSE(inputs.empty());
}

}  // namespace
}  // namespace veralin
