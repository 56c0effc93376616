// The editor window end to end: the real binary under a private X server,
// driven by its test script (and once by xdotool), checked through its event
// log and exit status.  Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "editor/window_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using wintest::RunningWindow;
using wintest::wait_for;


const char* const SIXTEEN =
    ">s01\nAAQQKAVDAEPLSIDLANINAKPILDQMRAYRHFSSQPEPNSGDV\n>s02\nAAKAPIVDADLTNDKILDNIGPLKPIADQMRAKVRTSAYSSAMSG\n"
    ">s03\nAAKAVDSHPISNDLNLIGPKKPILDQRADGRAPSYNSGDVLSRWY\n>s04\nAAQQKAVDAEPLIIDLININSAKNRVPILDLMRAYRHAASSQQEP\n"
    ">s05\nVAKAVPADLTNDFINIGPAKPIADQMRAKVRTSAVSSYNSGDLKR\n>s06\nFAKAVDSHPQSNRSNPIGPAKPILDQVAWDGRARSYNSGAVLSRW\n"
    ">s07\nAAQQQAVDAEPLSITLAGINSAKPILDQMGAYRHNFLSQQPNSWR\n>s08\nAAKAVDADLTSDLDIRPDVPIADQTRAKVRTSAVSSYNSGDVLKR\n"
    ">s09\nKAKAVDSHSISNDLNPIGPAKPILMQRAWDGRAFSLNSIDEDRWY\n>s10\nLAQQKAVDAEPLSIDLANINSAKPILDQMKNTRAYKHAFSSQAEP\n"
    ">s11\nAAKAVVADLTNDLDNDAPAKPIADQMRASKAKVRTSHVISYHSGD\n>s12\nQAKAVDSHPQSNDLNPIGPAKPILDQRAWDGRAFSYNNGDVLSRW\n"
    ">s13\nAAQQKAVDAEPYSIDLAGINYMAKPSTDQMRPDRGAFSSQQEPNS\n>s14\nMAKAVIADTNDLDNGPAKPIADQMRALVRTSAVDMYISGDVLKLS\n"
    ">s15\nAAKAVISHPISPDLNPIGPAKPILDQRAWDGRAFSYSGYVLSRWR\n>s16\nAAQQKAVDAEGLSFDLANINSAKPRLDQMRAYRLAFVSQEPNSGD\n";

class EditorWindowTest : public wintest::WindowTest {
protected:
    void prepare() override {
        // Each sequence twice over: 90 columns, more than the window shows.
        std::string doubled;
        std::string line;
        for (const char* c = SIXTEEN; *c; ++c) {
            if (*c != '\n') {
                line += *c;
                continue;
            }
            doubled += line[0] == '>' ? line : line + line;
            doubled += '\n';
            line.clear();
        }
        write_file(dir.file("seqs.fa"), doubled);
    }
};

const char* const WORD_LENGTH_QUESTION =
    "question Changing the alphabet size will cause existing sequences to be unloaded.\\n"
    "Do you want to continue ?";

TEST_F(EditorWindowTest, ScriptDrivesModesFontSelectionScrollingAndWordLength) {
    RunResult r = run({"seqs.fa"},
                      "control Font Size:=12\n"
                      "select rows multiple 2 4\n"
                      "select columns multiple 3 7\n"
                      "scroll multiple rows 2\n"
                      "scroll multiple sequence 5\n"
                      "select columns multiple 6 8\n"
                      "control Mode=Profile Alignment Mode\n"
                      "select rows profile1 1 3\n"
                      "control Lock Scroll=on\n"
                      "scroll profile2 sequence 3\n"
                      "control Mode=Multiple Alignment Mode\n"
                      "menu Help/General\n"
                      "answer no\n"
                      "control Word Length:=2\n"
                      "answer yes\n"
                      "control Word Length:=2\n"
                      "select rows multiple none\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(log(), std::string("mode multiple\n"
                                 "select rows multiple 2 4\n"
                                 "select columns multiple 3 7\n"
                                 "select columns multiple 6 8\n"
                                 "mode profile\n"
                                 "select rows profile1 1 3\n"
                                 "mode multiple\n"
                                 "menu Help/General\n"
                                 "dialog-open\n") +
                         WORD_LENGTH_QUESTION + " -> no\n" + WORD_LENGTH_QUESTION + " -> yes\n" +
                         "select rows multiple none\n"
                         "menu File/Quit\n"
                         "script-done\n"
                         "dialog-close\n");
}

TEST_F(EditorWindowTest, ProfilesOnTheCommandLineOpenProfileMode) {
    write_file(dir.file("p1.fa"), ">a\nACDEFGH\n>b\nACDEFGH\n");
    write_file(dir.file("p2.fa"), ">c\nACDEFG\n");
    RunResult r = run({"/profile1=p1.fa", "/profile2=p2.fa"},
                      "select rows profile2 1 1\n"
                      "select rows profile1 2 1\n"
                      "answer no\n"
                      "menu File/Load Profile 2\n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(log(), "mode profile\n"
                     "select rows profile2 1 1\n"
                     "select rows profile2 none\n"
                     "select rows profile1 1 2\n"
                     "menu File/Load Profile 2\n"
                     "question Replace existing sequences ? -> no\n"
                     "menu File/Quit\n"
                     "script-done\n");
}

TEST_F(EditorWindowTest, DialogControlsAreReachedByTheirLabels) {
    RunResult r = run({"seqs.fa"},
                      "menu Alignment/Log File Options\n"
                      "field Minimum sequence number [0-999] :=7\n"
                      "press CLOSE\n"
                      "menu Alignment/Log File Options\n"
                      "press  CLOSE \n"
                      "menu File/Quit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(log(), "mode multiple\n"
                     "menu Alignment/Log File Options\n"
                     "dialog-open Log File Options\n"
                     "dialog-close Log File Options\n"
                     "menu Alignment/Log File Options\n"
                     "dialog-open Log File Options\n"
                     "dialog-close Log File Options\n"
                     "menu File/Quit\n"
                     "script-done\n");
}

TEST_F(EditorWindowTest, ScriptThatEndsWithoutQuittingLeavesTheWindowOpen) {
    RunResult r = run({"seqs.fa"}, "menu Colors/Background Coloring\n", 8);
    EXPECT_EQ(r.status, 124) << "still open when the time limit ended it";
    EXPECT_EQ(log(), "mode multiple\nmenu Colors/Background Coloring\nscript-done\n");
}

struct ErrorCase {
    const char* what;
    const char* script;
    const char* bad_line;
};

class ScriptErrors : public EditorWindowTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrors, EndTheRunWithStatusThree) {
    const ErrorCase& c = GetParam();
    RunResult r = run({"seqs.fa"}, std::string(c.script) + "\nmenu File/Quit\n");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const std::string l = log();
    const std::string expected = std::string("script-error ") + c.bad_line + "\n";
    ASSERT_GE(l.size(), expected.size()) << l;
    EXPECT_EQ(l.substr(l.size() - expected.size()), expected) << l;
    EXPECT_EQ(l.find("menu File/Quit"), std::string::npos) << "nothing runs after the bad line";
}

INSTANTIATE_TEST_SUITE_P(
    Window, ScriptErrors,
    ::testing::Values(
        ErrorCase{"unknown item", "menu File/Open", "menu File/Open"},
        ErrorCase{"disabled item", "menu File/Load Profile 1", "menu File/Load Profile 1"},
        ErrorCase{"no dialog open", "press OK", "press OK"},
        ErrorCase{"no such label", "menu Alignment/Log File Options\npress OK", "press OK"},
        ErrorCase{"hidden control", "control Lock Scroll=on", "control Lock Scroll=on"},
        ErrorCase{"no such popup item", "control Font Size:=11", "control Font Size:=11"},
        ErrorCase{"question without answer", "control Word Length:=3", "control Word Length:=3"},
        ErrorCase{"row past the display", "select rows multiple 1 17", "select rows multiple 1 17"},
        ErrorCase{"column scrolled away", "scroll multiple sequence 5\nselect columns multiple 3 4",
                  "select columns multiple 3 4"},
        ErrorCase{"display of the other mode", "select rows profile1 1 1", "select rows profile1 1 1"},
        ErrorCase{"line of no kind", "click File", "click File"}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

// xdotool clicks the real widgets: the Edit menu and a row of names.  The
// window's geometry comes from xwininfo; positions inside it follow the
// layout at the pinned font path.
TEST_F(EditorWindowTest, XdotoolClicksAMenuAndANamesRow) {
    if (!program_available("xdotool") || !program_available("xwininfo")) GTEST_SKIP() << "xdotool or xwininfo missing";
    write_file(dir.file("script.txt"), "");
    std::vector<std::string> e = {"DISPLAY=" + server->display(), "VERALIN_TEST_LOG=" + dir.file("events.log")};
    RunningWindow app(dir.path(), e, {"seqs.fa"});
    ASSERT_TRUE(wait_for(dir.file("events.log"), "mode multiple", 20)) << log();
    const std::vector<std::string> xenv = {"DISPLAY=" + server->display()};
    RunResult search;
    for (int i = 0; i < 100; ++i) {
        search = run_program("xdotool", {"search", "--onlyvisible", "--name", "^Veralin\\(1\\.1\\)$"}, "", xenv);
        if (search.status == 0 && !search.out.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(search.out.empty()) << "the window did not appear";
    const std::string wid = search.out.substr(0, search.out.find('\n'));
    auto xdo = [&](const std::vector<std::string>& args) { return run_program("xdotool", args, "", xenv).status; };

    // The Edit menu's title sits right of "File"; its first item is armed
    // when the menu is posted by a click, so the third is two steps down.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "70", "15", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(xdo({"key", "Down", "Down", "Return"}), 0);
    const std::string all = "menu Edit/Select All Sequences\nselect rows multiple 1 16\n";
    EXPECT_TRUE(wait_for(dir.file("events.log"), all, 10)) << log();

    // A click in the names panel selects the row under the pointer; with the
    // pinned fonts a row is 15 pixels high and row 5 lies at 185.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "110", "185", "click", "1"}), 0);
    EXPECT_TRUE(wait_for(dir.file("events.log"), "select rows multiple 5 5\n", 10)) << log();
    // A drag from row 2 to row 6 selects the rows in between.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "110", "140", "mousedown", "1", "mousemove", "--window", wid, "110",
                   "170", "mousemove", "--window", wid, "110", "200", "mouseup", "1"}),
              0);
    EXPECT_TRUE(wait_for(dir.file("events.log"), "select rows multiple 2 6\n", 10)) << log();
    // A larger window keeps the panels where they start; the rows still answer.
    ASSERT_EQ(xdo({"windowsize", wid, "1000", "700"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "110", "155", "click", "1"}), 0);
    EXPECT_TRUE(wait_for(dir.file("events.log"), "select rows multiple 3 3\n", 10)) << log();

    // Screenshots of both modes, kept next to the program for a look.
    const std::string binary = VERALIN_BINARY;
    const std::string shots = binary.substr(0, binary.rfind('/') + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run_program("import", {"-window", "root", shots + "editor-multiple.png"}, "", xenv);

    // Over the first `rows` name rows, the names panel's right end shows each
    // row's band to its last column and no further (black for the selected
    // row only, white for the others, among them the rows a drag went over),
    // and the sequence panel's left margin after it stays white: nothing of
    // an earlier selection is left at the panel's edge, no band reaches into
    // the next row or past the panel, and the selected row is marked.  With
    // the pinned fonts (9 x 15 pixel characters, descent 3) the names panel
    // covers window columns 25 to 222 and row r's band starts at 93 + 15 r;
    // the margin is 9 pixels wide.  The differing pixels, empty when right.
    const bool pixels = program_available("import") && program_available("convert");
    auto names_edge_faults = [&](int selected, int rows) {
        constexpr int left = 213, names_end = 223, right = names_end + 6, top = 93 + 15;
        const int bottom = top + 15 * rows, width = right - left;
        const std::string px = wintest::window_pixels(xenv, wid, dir.file("window.png"), left, top, width, bottom - top);
        if (px.empty()) return std::string("the window could not be captured");
        std::string wrong;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const unsigned char want = x < names_end && (y - 93) / 15 == selected ? 0 : 255;
                const std::size_t at = (static_cast<std::size_t>(y - top) * width + (x - left)) * 3;
                const auto* p = reinterpret_cast<const unsigned char*>(px.data() + at);
                if ((p[0] != want || p[1] != want || p[2] != want) && wrong.size() < 400)
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(p[0]) + "," +
                             std::to_string(p[1]) + "," + std::to_string(p[2]);
            }
        return wrong;
    };
    if (pixels) {
        EXPECT_EQ(names_edge_faults(3, 16), "") << "multiple display, after the drag and a click on row 3";
    }

    // The mode popup, then its second item below it.  In profile mode a
    // click into profile 1's names first unselects profile 2's rows; the
    // clicked row must still show as selected.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "120", "63", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "120", "91", "click", "1"}), 0);
    ASSERT_TRUE(wait_for(dir.file("events.log"), "mode profile", 5)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "110", "145", "click", "1"}), 0);
    EXPECT_TRUE(wait_for(dir.file("events.log"), "select rows profile1 3 3\n", 10)) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run_program("import", {"-window", "root", shots + "editor-profile.png"}, "", xenv);
    if (pixels) {
        EXPECT_EQ(names_edge_faults(3, 7), "") << "profile 1 display, after a click on row 3";
    }

    // File > Quit by the keyboard: from the first item, Up wraps to the last.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "25", "15", "click", "1"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(xdo({"key", "Up", "Return"}), 0);
    EXPECT_EQ(app.wait_for_exit(10), 0) << log();
    EXPECT_NE(log().find("menu File/Quit\n"), std::string::npos) << log();
}

}  // namespace
}  // namespace veralin
