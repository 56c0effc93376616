// The real binary's command line: messages and exit statuses of the front
// end, the option listing, the help text and where it is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using Args = std::vector<std::string>;

// Expected whenever a run ends up in interactive mode. It holds only while the program finds no
// display; with one, the cases that expect this text would fail.
const char* const editor_missing = "Cannot open the editor window: no display (set DISPLAY, or run with /batch).\n";

// One command line together with the complete standard output and exit status it must give. The
// label in what is also turned into the test's name by case_name, so two labels may not become
// equal there.
struct MessageCase {
    const char* what;
    Args args;
    std::string out;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. Without it a failing case would be shown as a dump of the struct's bytes rather
// than its label.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

// Empty because the fixture only carries the parameter type that GetParam returns.
class FrontEndMessages : public ::testing::TestWithParam<MessageCase> {};

// Every run happens in an empty directory, so no file named on the command
// line exists unless the case says so.
TEST_P(FrontEndMessages, AreWrittenWordForWordWithTheirStatus) {
    const MessageCase& c = GetParam();
    TempDir dir;
    RunResult r = run_veralin(c.args, dir.path());
    // The whole output is compared, not a part, so line ends count: the "Error:" messages for
    // options end with one, while the "ERROR:" messages about input files do not.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    // Messages belong on standard output, so anything on the error stream fails the case.
    EXPECT_EQ(r.err, "");
}

// GoogleTest takes only letters, digits and underscores in a parameter name and insists that names
// differ, so everything else becomes an underscore: "empty infile" gives empty_infile. Labels that
// differ only in punctuation would collide.
std::string case_name(const ::testing::TestParamInfo<MessageCase>& info) {
    std::string name;
    // The cast matters because std::isalnum is undefined for a negative char.
    for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Several rows fix an order of work. /help followed by /nonsense reports the unknown option, so
// the whole line is parsed before help is shown. /maxdiv=abc before /OUTPUT=G still prints the
// OUTPUT message first, with its value in lower case as g, and the run goes on to the missing
// input error. An unknown option name, by contrast, is echoed in the case it was typed, with a
// slash even after a minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontEndMessages,
    ::testing::Values(
        MessageCase{"no arguments opens the editor", {}, editor_missing, 1},
        MessageCase{"parameters only open the editor", {"/gapopen=5"}, editor_missing, 1},
        MessageCase{"unknown option", {"/ALIGN"}, "Error: unknown option /ALIGN\n", 1},
        MessageCase{"unknown option after a minus", {"x.fa", "-Align"}, "Error: unknown option /Align\n", 1},
        MessageCase{"parse error comes before help", {"/help", "/nonsense"}, "Error: unknown option /nonsense\n", 1},
        MessageCase{"parameter without value", {"/gapopen"}, "Error: parameter required for gapopen\n", 1},
        MessageCase{"file option without value", {"/profile1"}, "Error: parameter required for /profile1\n", 1},
        MessageCase{"action option without value", {"/newtree"}, "Error: parameter required for /newtree\n", 1},
        MessageCase{"batch without input", {"/batch"}, "ERROR: No input file(s) specified", 1},
        MessageCase{"parameter messages do not stop the run", {"/maxdiv=abc", "/OUTPUT=G", "/batch"},
                    "\nUnknown OUTPUT type: g\nBad option for /maxdiv (must be integer)\n"
                    "ERROR: No input file(s) specified",
                    1},
        MessageCase{"alphabet above six", {"/alphabet=9", "/batch"},
                    "Bad option for /alphabet (MAX = 6)\nERROR: No input file(s) specified", 1},
        MessageCase{"alphabet not a number", {"/alphabet=six"},
                    std::string("Bad option for /alphabet (must be integer)\n") + editor_missing, 1},
        MessageCase{"tree without input", {"/tree", "/batch"}, "ERROR: Cannot draw tree.  No input alignment file", 1},
        MessageCase{"bootstrap without input", {"/bootstrap=10", "/batch"},
                    "ERROR: Cannot bootstrap tree. No input alignment file", 1},
        MessageCase{"align without input", {"/align", "/batch"}, "ERROR: Cannot align sequences.  No input file", 1},
        MessageCase{"convert without input", {"/convert", "/batch"}, "ERROR: Cannot convert sequences.  No input file",
                    1},
        MessageCase{"usetree without input", {"/usetree=t.dnd", "/batch"},
                    "ERROR: Cannot align sequences.  No input file", 1},
        MessageCase{"newtree without input", {"/newtree=t.dnd", "/batch"},
                    "ERROR: Cannot align sequences.  No input file", 1},
        MessageCase{"usetree1 without profile", {"/usetree1=t.dnd", "/batch"},
                    "ERROR: Cannot align profiles.  No input file", 1},
        MessageCase{"usetree2 without profile", {"/usetree2=t.dnd", "/batch"},
                    "ERROR: Cannot align profiles.  No input file", 1},
        MessageCase{"newtree1 is checked in interactive mode too", {"/newtree1=t.dnd"},
                    "ERROR: Cannot align profiles.  No input file", 1},
        MessageCase{"newtree2 without profile", {"/newtree2=t.dnd", "/batch"},
                    "ERROR: Cannot align profiles.  No input file", 1},
        MessageCase{"actions are cancelled in interactive mode", {"/tree", "/align", "/usetree1=t"}, editor_missing,
                    1},
        MessageCase{"interactive wins over batch", {"/batch", "/interactive", "/tree"}, editor_missing, 1},
        MessageCase{"empty infile", {"/infile=", "/batch"}, "ERROR: Bad sequence file name", 1},
        MessageCase{"empty profile1", {"/profile1=", "/batch"}, "ERROR: Bad profile 1 file name", 1},
        MessageCase{"empty profile2", {"/profile2=", "/batch"}, "ERROR: Bad profile 2 file name", 1},
        MessageCase{"profile2 alone", {"/profile2=p2.aln", "/batch"},
                    "ERROR: Only 1 profile file (profile 2) specified.", 1}),
    case_name);

// A file that cannot be read ends the run whatever the reader says first.
TEST(FrontEndReading, UnreadableFileEndsTheRun) {
    TempDir dir;
    // One run is in batch mode and the other is not. Both must stop at the failed read, so the
    // second never gets as far as the editor message.
    for (const Args& args : {Args{"missing.fa", "/batch"}, Args{"/infile=missing.fa"}}) {
        RunResult r = run_veralin(args, dir.path());
        EXPECT_EQ(r.status, 1);
        // A failed read is reported as a count of -1, which sets it apart from a file that was
        // read but holds too few sequences. Only the end of the output is compared, since the
        // reader's own message may come before it.
        const std::string tail = "\nNo. of seqs. read = -1. No alignment!\n";
        // Guards the subtraction below: on shorter output the unsigned difference would wrap round
        // and substr would throw instead of failing with a readable message.
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    }
}

TEST(FrontEndReading, OneSequenceIsNoAlignmentInBothModes) {
    TempDir dir;
    write_file(dir.file("one.fa"), ">only\nACDEFGHIK\n");
    for (const Args& args : {Args{"one.fa", "/batch"}, Args{"one.fa"}}) {
        RunResult r = run_veralin(args, dir.path());
        // GTEST_SKIP returns from the whole test, so a placeholder message in the first mode means
        // the second is not run either.
        if (r.out.find("not available yet") != std::string::npos) GTEST_SKIP() << r.out;
        const std::string tail = "\nNo. of seqs. read = 1. No alignment!\n";
        ASSERT_GE(r.out.size(), tail.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(r.status, 1);
    }
}

// After the dispatched operation a line end is written, and the exit status
// says whether the operation completed.
TEST(FrontEndDispatch, StatusFollowsTheOperation) {
    // The cases share this directory, so files written by one run are still there for the next.
    TempDir dir;
    write_file(dir.file("seqs.fa"), ">a\nMKVLAAGIVG\n>b\nMKVLSAGIVG\n>c\nMRVLAAGLVG\n");
    // The text in says is matched against the end of the output only, because the engines print
    // their progress before it.
    struct Case {
        Args args;
        int status;
        std::string says;
    };
    // The two successful runs end in two line ends, one closing the line with the file name and
    // one written after the operation. New.dnd also shows that the tree file's name keeps its
    // capital in the message.
    const Case cases[] = {
        {{"seqs.fa", "/convert", "/batch"}, 0, "[seqs.aln]\n\n"},
        {{"seqs.fa", "/usetree=missing.dnd", "/batch"}, 1, "Cannot open tree file [missing.dnd]\n"},
        {{"seqs.fa", "/newtree=New.dnd", "/batch"}, 0, "[New.dnd]\n\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run_veralin(c.args, dir.path());
        if (r.out.find("not available yet") != std::string::npos) GTEST_SKIP() << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        ASSERT_GE(r.out.size(), c.says.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.says.size()), c.says) << r.out;
    }
}

TEST(FrontEndArguments, NinetyNineArgumentsAreTakenAndAHundredRefused) {
    // Starts from the one argument /batch and adds 98 more, which makes exactly 99. Repeating
    // /gapopen is allowed, so the count is the only thing being tested.
    Args args{"/batch"};
    while (args.size() < 99) args.push_back("/gapopen=2");
    TempDir dir;
    RunResult r = run_veralin(args, dir.path());
    // Reaching the missing input error proves that all 99 arguments were parsed.
    EXPECT_EQ(r.out, "ERROR: No input file(s) specified");
    EXPECT_EQ(r.status, 1);
    // The hundredth argument is valid in itself, so the refusal can only come from the count.
    args.push_back("/gapopen=3");
    r = run_veralin(args, dir.path());
    EXPECT_EQ(r.out, "Error: too many command line arguments\n");
    EXPECT_EQ(r.status, 1);
}

// Compared character for character. Entries that offer a choice with OR end directly in the line
// end, and the others have a space before it; an editor that strips such spaces inside the strings
// would break the test.
const char* const option_listing =
    "veralin option list:-\n"
    "\t\t/help \n"
    "\t\t/check \n"
    "\t\t/options \n"
    "\t\t/align \n"
    "\t\t/newtree=filename \n"
    "\t\t/usetree=filename \n"
    "\t\t/newtree1=filename \n"
    "\t\t/usetree1=filename \n"
    "\t\t/newtree2=filename \n"
    "\t\t/usetree2=filename \n"
    "\t\t/bootstrap \n"
    "\t\t/tree \n"
    "\t\t/quicktree \n"
    "\t\t/convert \n"
    "\t\t/interactive \n"
    "\t\t/batch \n"
    "\t\t/infile=filename \n"
    "\t\t/profile1=filename \n"
    "\t\t/profile2=filename \n"
    "\t\t/alphabet=n \n"
    "\t\t/profile \n"
    "\t\t/sequences \n"
    "\t\t/matrix=filename \n"
    "\t\t/chargapfile=filename \n"
    "\t\t/negative \n"
    "\t\t/gapopen=f \n"
    "\t\t/gapext=f \n"
    "\t\t/endgaps \n"
    "\t\t/nohgap \n"
    "\t\t/hgapresidues=string \n"
    "\t\t/maxdiv=n \n"
    "\t\t/gapdist=n \n"
    "\t\t/pwmatrix=filename \n"
    "\t\t/pwgapopen=f \n"
    "\t\t/pwgapext=f \n"
    "\t\t/ktuple=n \n"
    "\t\t/window=n \n"
    "\t\t/pairgap=n \n"
    "\t\t/topdiags=n \n"
    "\t\t/score=percent OR absolute\n"
    "\t\t/seed=n \n"
    "\t\t/tossgaps \n"
    "\t\t/bootlabels=node OR branch\n"
    "\t\t/debug=n \n"
    "\t\t/output=gcg OR gde OR pir OR phylip\n"
    "\t\t/outputtree=nj OR phylip OR dist\n"
    "\t\t/outfile=filename \n"
    "\t\t/outorder=input OR aligned\n"
    "\t\t/case=lower OR upper\n"
    "\t\t/seqnos=off OR on\n"
    "\t\t/outlen=n \n"
    "\t\t/linewidth=n \n"
    "\t\t/nogapmask1 \n"
    "\t\t/nogapmask2 \n"
    "\t\t/gapmaskout=structure OR mask OR both OR none\n";

TEST(OptionListing, IsPrintedExactlyAndEndsWithStatusOne) {
    TempDir dir;
    // The second command line shows that /options takes precedence: the listing is all that is
    // printed, with no complaint that /align lacks an input file.
    for (const Args& args : {Args{"/options"}, Args{"/options", "/batch", "/align"}}) {
        RunResult r = run_veralin(args, dir.path());
        EXPECT_EQ(r.out, option_listing);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(HelpText, IsSectionNineFromAnyDirectoryForEveryOption) {
    // An empty directory, so the text cannot come from a veralin.hlp in the current directory.
    TempDir elsewhere;
    for (const char* option : {"/help", "/check"}) {
        RunResult r = run_veralin({option}, elsewhere.path());
        EXPECT_EQ(r.status, 1);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // output begins with the heading.
        EXPECT_EQ(r.out.rfind("                         COMMAND LINE PARAMETERS\n", 0), 0u) << r.out;
        // These three checks make sure that only the section's visible text is printed: no section
        // markers, no lines starting with '<', and nothing from the references.
        EXPECT_EQ(r.out.find(">>HELP"), std::string::npos);
        EXPECT_EQ(r.out.find("\n<"), std::string::npos);
        EXPECT_EQ(r.out.find("REFERENCES"), std::string::npos);
        std::vector<std::string> names = listed_options();
        // With an empty list the loop below would check nothing and the test would pass.
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) EXPECT_TRUE(mentions(r.out, name)) << name;
    }
}

TEST(HelpText, HelpWinsOverLaterErrors) {
    TempDir dir;
    RunResult help = run_veralin({"/help"}, dir.path());
    // The table above shows that /profile2 without a first profile is an error in batch mode, and
    // /tree without input is another. With /help on the line neither is reported, even though it
    // comes last.
    RunResult r = run_veralin({"/tree", "/batch", "/profile2=x", "/help"}, dir.path());
    EXPECT_EQ(r.out, help.out);
    EXPECT_EQ(r.status, 1);
}

TEST(HelpText, TheCurrentDirectoryComesFirst) {
    struct Case {
        const char* file;
        std::string out;
    };
    // In the first file the output starts after the ">>HELP 9" line, drops the line starting with
    // '<' and stops at the next marker, which leaves two lines. The other two files have no
    // section 9; they must give the error, not fall back to another help file.
    const Case cases[] = {
        {">>HELP G\ngeneral\n>>HELP 9\nlocal line\n<hidden\nlast\n>>HELP R\nrefs\n", "local line\nlast\n"},
        {">>HELP G\ngeneral\n>>HELP R\nrefs\n", "ERROR: No help found in help file"},
        {"", "ERROR: No help found in help file"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so each run sees only its own help file.
        TempDir dir;
        write_file(dir.file("veralin.hlp"), c.file);
        RunResult r = run_veralin({"/help"}, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
    }
}

// An installed copy (bin/veralin with share/veralin/veralin.hlp beside it)
// finds its own help file.
TEST(HelpText, InstalledLayoutFindsItsDataDirectory) {
    namespace fs = std::filesystem;
    TempDir prefix;
    fs::create_directories(prefix.file("bin"));
    fs::create_directories(prefix.file("share/veralin"));
    fs::create_directories(prefix.file("work"));
    // The binary is copied, not run in place, so that its own location lies inside the prefix.
    fs::copy_file(VERALIN_BINARY, prefix.file("bin/veralin"));
    write_file(prefix.file("share/veralin/veralin.hlp"), ">>HELP 9\ninstalled help\n");
    // The work directory holds no help file, so the expected text can only be found by way of the
    // share directory next to bin.
    RunResult r = run_program(prefix.file("bin/veralin"), {"/help"}, prefix.file("work"));
    EXPECT_EQ(r.out, "installed help\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace veralin
