// The subsystems are layered: a source file may include headers of its own
// folder and of lower layers only, never of a higher layer or of another
// folder of the same layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Layer of each folder under src/.
const std::map<std::string, int>& layers() {
    static const std::map<std::string, int> table = {
        {"base", 0},  {"sequences", 1}, {"scoring", 2},    {"pairwise", 3}, {"trees", 3},
        {"align", 4}, {"quality", 4},   {"operations", 5}, {"frontend", 6}, {"editor", 6},
    };
    return table;
}

// The folder of a path relative to src/ ("editor/window/x.cpp" -> "editor").
std::string top_folder(const std::string& relative) {
    return relative.substr(0, relative.find('/'));
}

// The name in a line `#include "name"`, or "" for any other line.
std::string quoted_include(const std::string& line) {
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] != '#') return "";
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line.compare(p, 7, "include") != 0) return "";
    p = line.find_first_not_of(" \t", p + 7);
    if (p == std::string::npos || line[p] != '"') return "";
    const std::size_t end = line.find('"', p + 1);
    return end == std::string::npos ? "" : line.substr(p + 1, end - p - 1);
}

struct Violation {
    std::string file;
    std::string include;
};

std::vector<Violation> violations(const fs::path& src) {
    std::vector<Violation> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        if (relative.find('/') == std::string::npos) continue;  // main.cpp sits above every layer
        const std::string from = top_folder(relative);
        auto from_layer = layers().find(from);
        if (from_layer == layers().end()) {
            found.push_back({relative, "(folder without a layer)"});
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string included = quoted_include(line);
            if (included.find('/') == std::string::npos) continue;
            const std::string to = top_folder(included);
            if (to == from) continue;
            auto to_layer = layers().find(to);
            if (to_layer == layers().end() || to_layer->second >= from_layer->second)
                found.push_back({relative, included});
        }
    }
    return found;
}

TEST(Layering, NoFileIncludesAHigherOrSideLayer) {
    for (const Violation& v : violations(fs::path(veralin::testing::source_dir()) / "src"))
        ADD_FAILURE() << v.file << " includes " << v.include;
}

TEST(Layering, CheckFindsAnUpwardInclude) {
    veralin::testing::TempDir dir;
    fs::create_directories(fs::path(dir.path()) / "sequences");
    fs::create_directories(fs::path(dir.path()) / "align");
    veralin::testing::write_file(dir.file("sequences/store.h"), "#include \"align/progressive.h\"\n");
    veralin::testing::write_file(dir.file("align/ok.h"), "#include \"sequences/store.h\"\n#include <vector>\n");
    const auto found = violations(dir.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "sequences/store.h");
    EXPECT_EQ(found[0].include, "align/progressive.h");
}

}  // namespace
