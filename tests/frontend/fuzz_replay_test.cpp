// The command-line fuzzer's seeds (fuzz/corpus/command_line/) and every
// input it ever failed on (data/fuzz/command_line/) run again through its
// harness: parsing, choice matching and the front-end preparation end
// cleanly, in a directory holding the files the arguments may name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/command_line_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(CommandLineFuzzReplay, SavedArgumentVectorsRunCleanly) {
    testing::TempDir work;
    fuzzing::write_command_line_files(work.path());
    int ran = 0;
    for (const char* folder : {"/fuzz/corpus/command_line", "/tests/frontend/data/fuzz/command_line"}) {
        std::filesystem::path dir = testing::source_dir() + folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::string bytes = testing::read_file(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            fuzzing::run_command_line_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                           work.path());
            ++ran;
        }
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace veralin
