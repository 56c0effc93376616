// The benchmark's alignment scorer (bench/score/score.py): its own unit tests
// on hand-made alignments, run here so that CTest sees them.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace veralin::testing {
namespace {

TEST(BenchScorer, OwnTestsPass) {
    const std::string python = "/usr/bin/python3";
    if (!file_exists(python)) GTEST_SKIP() << "no " << python;
    RunResult run = run_program(python, {source_dir() + "/bench/score/test_score.py"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("OK"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace veralin::testing
