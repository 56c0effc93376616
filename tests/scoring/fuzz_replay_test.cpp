// The matrix and penalty file fuzzers' seeds (fuzz/corpus/<target>/) and
// every input they ever failed on (data/fuzz/<target>/) run again through
// their harnesses: reading, building and using each file ends cleanly with
// sound results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/scoring_files_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using CaseRunner = void (*)(const std::uint8_t*, std::size_t, const std::string&);

int replay(const std::string& target, CaseRunner run) {
    int ran = 0;
    for (const std::string& folder : {"/fuzz/corpus/" + target, "/tests/scoring/data/fuzz/" + target}) {
        std::filesystem::path dir = testing::source_dir() + folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes = testing::read_file(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            testing::TempDir work;
            run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), work.path());
            ++ran;
        }
    }
    return ran;
}

TEST(ScoringFuzzReplay, SavedMatrixFilesReadAndBuildCleanly) {
    EXPECT_GT(replay("matrix_files", fuzzing::run_matrix_case), 0);
}

TEST(ScoringFuzzReplay, SavedPenaltyFilesLoadAndApplyCleanly) {
    EXPECT_GT(replay("penalty_files", fuzzing::run_penalty_case), 0);
}

}  // namespace
}  // namespace veralin
