// The guide tree fuzzer's seeds (fuzz/corpus/guide_tree/) and every input it
// ever failed on (data/fuzz/guide_tree/) run again through its harness: each
// read ends cleanly, and an accepted tree gives sound weights and groups.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/guide_tree_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(GuideTreeFuzzReplay, SavedInputsReadCleanly) {
    int ran = 0;
    for (const char* folder : {"/fuzz/corpus/guide_tree", "/tests/trees/data/fuzz/guide_tree"}) {
        std::filesystem::path dir = testing::source_dir() + folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes = testing::read_file(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            testing::TempDir work;
            fuzzing::run_guide_tree_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                         work.path());
            ++ran;
        }
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace veralin
