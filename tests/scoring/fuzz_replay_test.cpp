// The matrix and penalty file fuzzers' seeds (fuzz/corpus/<target>/) and
// every input they ever failed on (data/fuzz/<target>/) run again through
// their harnesses: reading, building and using each file ends cleanly with
// sound results.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/scoring_files_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using CaseRunner = void (*)(const std::uint8_t*, std::size_t, const std::string&);

int replay(const std::string& target, CaseRunner run) {
    const auto inputs = testing::saved_fuzz_inputs(target, "scoring");
    for (const std::string& path : inputs) {
        const std::string bytes = testing::read_file(path);
        SCOPED_TRACE(path);
        testing::TempDir work;
        run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), work.path());
    }
    return static_cast<int>(inputs.size());
}

TEST(ScoringFuzzReplay, SavedMatrixFilesReadAndBuildCleanly) {
    EXPECT_GT(replay("matrix_files", fuzzing::run_matrix_case), 0);
}

TEST(ScoringFuzzReplay, SavedPenaltyFilesLoadAndApplyCleanly) {
    EXPECT_GT(replay("penalty_files", fuzzing::run_penalty_case), 0);
}

}  // namespace
}  // namespace veralin
