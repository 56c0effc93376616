// Every input the sequence file fuzzer ever crashed on (data/fuzz/) and its
// seeds (fuzz/seeds/) run again here through the same harness: reading in
// every mode must end cleanly with the store holding together.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/sequence_files_harness.h"
#include "support/test_support.h"

namespace veralin {
namespace {

TEST(FuzzReplay, SavedInputsReadCleanly) {
    int ran = 0;
    for (const char* folder : {"/tests/sequences/data/fuzz", "/fuzz/seeds"}) {
        std::filesystem::path dir = testing::source_dir() + folder;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            std::string bytes = testing::read_file(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            testing::TempDir work;
            fuzzing::run_case(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), work.path());
            ++ran;
        }
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace veralin
