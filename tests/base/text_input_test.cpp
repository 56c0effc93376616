// Text input: over-long lines are cut without being held, a byte-order mark
// is skipped, and devices and directories are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/text_input.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::TempDir;
using testing::write_file;

// A file that does not open is recorded as a failed expectation and gives an empty list, so the
// null stream is not read.
std::vector<std::string> lines_of(const std::string& path, std::size_t keep) {
    std::vector<std::string> lines;
    std::FILE* f = open_input_file(path);
    EXPECT_NE(f, nullptr);
    if (!f) return lines;
    // The last argument of the read below is true just until a line has been stored, which limits
    // skipping the mark to the start of the file. An empty first line counts as stored too.
    std::string line;
    while (read_text_line(f, line, keep, lines.empty()) != LineEnd::none) lines.push_back(line);
    std::fclose(f);
    return lines;
}

TEST(TextInput, LinesAreCutToWhatIsKeptAndTheMarkIsSkipped) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t keep;
        std::vector<std::string> lines;
    };
    // The marks are separate literals because a hex escape takes in the hex digits after it, as
    // "ab" would be. With keep 4 the 100000 letters give "qqqq", and the next read starts at
    // "next", not at the fifth letter.
    const Case cases[] = {
        {"plain", "ab\ncd\n", 10, {"ab", "cd"}},
        {"no final line end", "ab\ncd", 10, {"ab", "cd"}},
        {"empty lines", "\n\nx\n", 10, {"", "", "x"}},
        {"over-long line cut", std::string(100000, 'q') + "\nnext\n", 4, {"qqqq", "next"}},
        {"byte-order mark", "\xEF\xBB\xBF" "ab\ncd\n", 10, {"ab", "cd"}},
        {"mark only on the first line", "ab\n\xEF\xBB\xBF" "cd\n", 10, {"ab", "\xEF\xBB\xBF" "cd"}},
        {"a mark begun but not finished", "\xEF\xBB" "x\n", 10, {"\xEF\xBB" "x"}},
        {"NUL bytes kept", std::string("a\0b\n", 4), 10, {std::string("a\0b", 3)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("in.txt"), c.text);
        EXPECT_EQ(lines_of(dir.file("in.txt"), c.keep), c.lines);
    }
}

TEST(TextInput, DevicesAndDirectoriesAreRefused) {
    TempDir dir;
    struct Case {
        std::string name;
        int error;
    };
    std::vector<Case> cases = {{dir.path(), EISDIR}, {dir.file("missing"), ENOENT}};
    const std::string zero = dir.file("zero");
    // Without the privilege to make a node this case is left out, and the other two still run.
    if (mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) cases.push_back({zero, ENODEV});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(open_input_file(c.name), nullptr);
        EXPECT_EQ(errno, c.error);
    }
}

}  // namespace
}  // namespace veralin
