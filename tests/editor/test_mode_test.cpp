// The test mode's script lines and log lines.
#include <gtest/gtest.h>

#include "editor/test_mode.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using K = ScriptLine::Kind;

// One script line and the fields it must parse to. Text fields a kind does not use are expected
// empty and numbers 0; none, cancel and part are checked in SpecialLines.
struct ParseCase {
    const char* line;
    K kind;
    const char* target;
    const char* value;
    int first, last;
};

class ScriptParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScriptParse, ReadsEachLineKind) {
    const ParseCase& c = GetParam();
    ScriptLine l = parse_script_line(c.line);
    // The line is added to each message, since it is what tells the failing case apart.
    EXPECT_EQ(l.kind, c.kind) << c.line;
    EXPECT_EQ(l.target, c.target) << c.line;
    EXPECT_EQ(l.value, c.value) << c.line;
    EXPECT_EQ(l.first, c.first) << c.line;
    EXPECT_EQ(l.last, c.last) << c.line;
}

// Name and value are split at the first '=', so "Name=a=b" gives "Name" and "a=b", and a colon
// before it stays in the name. Blanks around both are dropped. A range may run backwards (3 1 is
// kept as given), but row 0 makes the line invalid, with the fields read so far still filled in. A
// control line without '=' is invalid too.
INSTANTIATE_TEST_SUITE_P(
    TestMode, ScriptParse,
    ::testing::Values(
        ParseCase{"menu File/Save Sequences as...", K::menu, "File/Save Sequences as...", "", 0, 0},
        ParseCase{"menu Alignment/Alignment Parameters/Gap Parameters", K::menu,
                  "Alignment/Alignment Parameters/Gap Parameters", "", 0, 0},
        ParseCase{"control Font Size:=12", K::control, "Font Size:", "12", 0, 0},
        ParseCase{"control  Mode = Profile Alignment Mode ", K::control, "Mode", "Profile Alignment Mode", 0, 0},
        ParseCase{"field Gap Opening [0-100] :=10.5", K::field, "Gap Opening [0-100] :", "10.5", 0, 0},
        ParseCase{"field Name=a=b", K::field, "Name", "a=b", 0, 0},
        ParseCase{"choose End Gap Separation=OFF", K::choose, "End Gap Separation", "OFF", 0, 0},
        ParseCase{"press CLOSE", K::press, "CLOSE", "", 0, 0},
        ParseCase{"answer yes", K::answer, "", "yes", 0, 0},
        ParseCase{"answer maybe", K::invalid, "", "", 0, 0},
        ParseCase{"file /tmp/x y.aln", K::file, "", "/tmp/x y.aln", 0, 0},
        ParseCase{"select rows profile2 3 1", K::select_rows, "profile2", "", 3, 1},
        ParseCase{"select columns multiple 10 20", K::select_columns, "multiple", "", 10, 20},
        ParseCase{"select rows profile3 1 2", K::invalid, "", "", 0, 0},
        ParseCase{"select rows multiple 0 2", K::invalid, "multiple", "", 0, 2},
        ParseCase{"scroll profile1 rows 4", K::scroll, "profile1", "", 4, 0},
        ParseCase{"scroll profile1 names x", K::invalid, "", "", 0, 0},
        ParseCase{"# comment", K::blank, "", "", 0, 0},
        ParseCase{"   ", K::blank, "", "", 0, 0},
        ParseCase{"click somewhere", K::invalid, "", "", 0, 0},
        ParseCase{"control Font Size:", K::invalid, "", "", 0, 0}));

TEST(TestMode, SpecialLines) {
    // "none" takes the place of the two numbers and sets a flag, so clearing a selection needs no
    // special range.
    ScriptLine none = parse_script_line("select columns profile1 none");
    EXPECT_EQ(none.kind, K::select_columns);
    EXPECT_TRUE(none.none);
    // The word cancel alone answers the file dialog with a cancel instead of a path.
    ScriptLine cancel = parse_script_line("file cancel");
    EXPECT_EQ(cancel.kind, K::file);
    EXPECT_TRUE(cancel.cancel);
    ScriptLine scroll = parse_script_line("scroll multiple sequence 12");
    EXPECT_EQ(scroll.part, "sequence");
    // text keeps the whole line, keyword included, without the outer blanks.
    EXPECT_EQ(parse_script_line("  menu File/Quit  ").text, "menu File/Quit");
}

TEST(TestMode, LogLinesKeepNewlinesVisible) {
    // An inner newline becomes a backslash and an n, so one event stays on one log line; a newline
    // at the end is dropped.
    EXPECT_EQ(escape_log_text("Alignment has not been saved.\nQuit program anyway?"),
              "Alignment has not been saved.\\nQuit program anyway?");
    EXPECT_EQ(escape_log_text("ERROR: bad\n"), "ERROR: bad");
    testing::TempDir dir;
    TestLog log;
    EXPECT_FALSE(log.active());
    // Written before the log is open, so it must vanish: the file compared below starts with the
    // question.
    log.line("status", "dropped");
    ASSERT_TRUE(log.open(dir.file("log")));
    log.line("question", "A.\nB? -> no");
    // With an empty detail the event name stands alone, with no blank after it.
    log.line("script-done", "");
    // The file is read while the log is still open, so each line must reach it at once; tests that
    // poll the log of a running window depend on this.
    EXPECT_EQ(testing::read_file(dir.file("log")), "question A.\\nB? -> no\nscript-done\n");
}

TEST(TestMode, DisplayNames) {
    // Each of the three display ids must survive the trip to its name and back. An unknown name,
    // even the beginning of a real one, gives -1.
    for (int id = 0; id < 3; ++id) EXPECT_EQ(display_from_name(display_name(id)), id);
    EXPECT_EQ(display_from_name("profile"), -1);
}

}  // namespace
}  // namespace veralin
