// The help file: section keys, reading a section, the viewer's errors, and
// the bundled file's contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/help.h"
#include "base/messages.h"
#include "frontend/options.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using veralin::testing::TempDir;
using veralin::testing::write_file;

// A missing key and a missing section are kept apart: nullopt means the line starts no section,
// '\0' means it starts one that no key can select, and another value is the key itself.
struct KeyCase {
    const char* line;
    std::optional<char> key;
};

class HelpSectionKey : public ::testing::TestWithParam<KeyCase> {};

// The seventh character is preferred when it can be a key, so ">>HELPRQ" gives 'R' and not 'Q';
// the blank in ">>HELP G" passes the choice on to the eighth.
TEST_P(HelpSectionKey, IsTheSeventhOrEighthCharacter) {
    EXPECT_EQ(help_section_key(GetParam().line), GetParam().key) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, HelpSectionKey,
                         ::testing::Values(KeyCase{">>HELP9", '9'}, KeyCase{">>HELP 9 <<", '9'},
                                           KeyCase{">>HELP G", 'G'}, KeyCase{">>HELPRQ", 'R'},
                                           // further right is not looked at
                                           KeyCase{">>HELP  9", '\0'},
                                           // lower case is no key
                                           KeyCase{">>HELP g", '\0'}, KeyCase{">>HELP", '\0'},
                                           KeyCase{">>HELP 9\n", '9'},
                                           KeyCase{"no section here", std::nullopt},
                                           KeyCase{">HELP 9", std::nullopt}, KeyCase{"", std::nullopt}));

// Only a '<' in the first column hides a line. The keyless section after "last line" must still
// end section 9, and its own text must turn up under no key.
const char* const sample_help =
    "<a comment before any section\n"
    "preamble\n"
    ">>HELP 9 <<\n"
    "first line\n"
    "<hidden line\n"
    "  <indented is shown\n"
    "\n"
    "last line\n"
    ">>HELP\n"
    "in a section no key selects\n"
    ">>HELPR\n"
    "references\n"
    ">>HELP  T\n"
    "key too far right\n"
    ">>HELP G\n"
    "general, no line end";

TEST(ReadHelpSection, TakesTheLinesUpToTheNextSectionStart) {
    TempDir dir;
    write_file(dir.file("veralin.hlp"), sample_help);
    struct Case {
        char key;
        HelpLookup result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {'9', HelpLookup::found, {"first line\n", "  <indented is shown\n", "\n", "last line\n"}},
        {'R', HelpLookup::found, {"references\n"}},
        {'G', HelpLookup::found, {"general, no line end"}},
        {'T', HelpLookup::no_section, {}},
        {'Q', HelpLookup::no_section, {}},
    };
    // 'T' stands in the ninth column of its header, so it fails just as 'Q' does, which appears in
    // no header.
    for (const Case& c : cases) {
        // A new vector for each key also shows that a failed lookup adds no lines.
        std::vector<std::string> lines;
        EXPECT_EQ(read_help_section(dir.file("veralin.hlp"), c.key, lines), c.result) << c.key;
        EXPECT_EQ(lines, c.lines) << c.key;
    }
}

TEST(PrintHelp, WritesTheSectionOrReportsWhyNot) {
    TempDir dir;
    write_file(dir.file("veralin.hlp"), sample_help);
    struct Case {
        std::string path;
        char key;
        bool ok;
        std::string output;
    };
    const Case cases[] = {
        {dir.file("veralin.hlp"), '9', true, "first line\n  <indented is shown\n\nlast line\n"},
        {dir.file("veralin.hlp"), 'Q', false, "ERROR: No help found in help file"},
        {dir.file("missing.hlp"), '9', false, "ERROR: Cannot open help file [" + dir.file("missing.hlp") + "]"},
    };
    for (const Case& c : cases) {
        // The capture lives for one pass of the loop, so a case's text is compared without that of
        // the case before it.
        ScopedCapture cap;
        EXPECT_EQ(print_help_from(c.path, c.key), c.ok);
        EXPECT_EQ(cap.text, c.output);
    }
}

// The bundled help file: the eleven sections exist, and the command-line
// section explains every option of the three tables.
TEST(BundledHelpFile, HasEverySectionAndExplainsEveryOption) {
    std::string path = veralin::testing::source_dir() + "/data/veralin.hlp";
    // ASSERT ends the test at the first section that cannot be found, since its line count would
    // mean nothing.
    for (char key : std::string("9GFEMPBTCQR")) {
        std::vector<std::string> lines;
        ASSERT_EQ(read_help_section(path, key, lines), HelpLookup::found) << key;
        EXPECT_GT(lines.size(), 3u) << key;
    }
    std::vector<std::string> lines;
    ASSERT_EQ(read_help_section(path, '9', lines), HelpLookup::found);
    std::string text;
    // Each line keeps its line end, so an option name at the end of a line is not joined to the
    // word that starts the next one.
    for (const auto& l : lines) text += l;
    for (auto table : {file_options(), action_options(), parameter_options()}) {
        for (const OptionRow& row : table) {
            std::string name = std::string("/") + row.name;
            // the name followed by something that ends it: a value, a blank,
            // a comma, brackets or a line end
            bool found = false;
            // One hit is not enough, because a name may be the start of a longer one: "/usetree"
            // is also found in "/usetree1", where the '1' rules it out, and the search goes on one
            // character further.
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
                // A name that ends the text counts as ended by a line end, which avoids reading
                // past the string.
                char next = at + name.size() < text.size() ? text[at + name.size()] : '\n';
                if (!std::isalnum(static_cast<unsigned char>(next))) found = true;
            }
            EXPECT_TRUE(found) << name << " is not explained in section 9";
        }
    }
    // The size includes the line end, so a line that has one may show 79 characters.
    for (const auto& l : lines) EXPECT_LE(l.size(), 80u) << l;
}

}  // namespace
}  // namespace veralin
