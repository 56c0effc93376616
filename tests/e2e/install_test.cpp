// The installed copy: `cmake --install` (what `make install PREFIX=...` runs)
// into a temporary prefix, then the installed program run from another
// directory finds its matrices and help file there, and the installed manual
// page renders.  The manual page source renders without a warning and names
// every option.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

namespace fs = std::filesystem;
using namespace veralin::testing;
using Args = std::vector<std::string>;

const Args protein_settings = {"/matrix=blosum62", "/pwmatrix=blosum62", "/gapopen=10",
                               "/gapext=0.2",      "/pwgapopen=10",      "/pwgapext=0.1"};

// One installation into a fresh prefix, with an empty working directory
// outside both the prefix and the source tree.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        RunResult r = run_program(VERALIN_CMAKE, {"--install", VERALIN_BUILD_DIR, "--prefix", prefix.path()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(file_exists(program())) << r.out;
    }
    std::string program() const { return prefix.file("bin/veralin"); }
    RunResult run(const Args& args) const { return run_program(program(), args, work.path()); }

    TempDir prefix;
    TempDir work;
};

// Every file under data/ is installed, byte for byte, under share/veralin/;
// that covers the help file, the matrices and the colour files.
TEST_F(Installed, EveryDataFileAndTheManualPageAreInTheUsualLayout) {
    const fs::path data = source_dir() + "/data";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), data).string();
        const std::string installed = prefix.file("share/veralin/" + relative);
        EXPECT_TRUE(file_exists(installed)) << relative;
        EXPECT_EQ(read_file(installed), read_file(entry.path().string())) << relative;
        ++files;
    }
    EXPECT_GT(files, 0);
    for (const char* relative : {"veralin.hlp", "matrices/blosum62"})
        EXPECT_TRUE(file_exists(prefix.file(std::string("share/veralin/") + relative))) << relative;
    if (file_exists(source_dir() + "/data/color.par")) {
        EXPECT_EQ(read_file(prefix.file("share/veralin/color.par")), read_file(source_dir() + "/data/color.par"));
    }
    EXPECT_EQ(read_file(prefix.file("share/man/man1/veralin.1")), read_file(source_dir() + "/doc/veralin.1"));
}

// A complete alignment with a bundled matrix named on the command line gives
// the same files as the build's own program.
TEST_F(Installed, AlignsWithABundledMatrixByNameFromAnotherDirectory) {
    TempDir reference;
    for (const TempDir* dir : {&work, &reference})
        fs::copy_file(source_dir() + "/examples/ferredoxins.fa", dir->file("ferredoxins.fa"));
    Args args = {"ferredoxins.fa", "/batch"};
    args.insert(args.end(), protein_settings.begin(), protein_settings.end());

    RunResult r = run(args);
    RunResult expected = run_veralin(args, reference.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.out, expected.out);
    for (const char* file : {"ferredoxins.aln", "ferredoxins.dnd"}) {
        ASSERT_TRUE(file_exists(work.file(file))) << file;
        EXPECT_EQ(read_file(work.file(file)), read_file(reference.file(file))) << file;
    }
}

// The installed program reads its data from the prefix and nowhere else: a
// matrix removed from the prefix is not found in the source tree instead.
TEST_F(Installed, UsesThePrefixNotTheSourceTree) {
    fs::copy_file(source_dir() + "/examples/ferredoxins.fa", work.file("ferredoxins.fa"));
    fs::remove(prefix.file("share/veralin/matrices/blosum62"));
    RunResult r = run({"ferredoxins.fa", "/batch", "/matrix=blosum62"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Cannot find matrix file [blosum62]"), std::string::npos) << r.out;
    EXPECT_FALSE(file_exists(work.file("ferredoxins.aln")));

    fs::remove(prefix.file("share/veralin/veralin.hlp"));
    RunResult help = run({"/help"});
    EXPECT_EQ(help.out, "ERROR: Cannot open help file [veralin.hlp]");
    EXPECT_EQ(help.status, 1);
}

// /help prints the installed help file's command-line section; a help file
// in the current directory wins over it.
TEST_F(Installed, HelpComesFromThePrefixUnlessTheCurrentDirectoryHasOne) {
    RunResult installed = run({"/help"});
    EXPECT_EQ(installed.status, 1);
    EXPECT_EQ(installed.out.rfind("                         COMMAND LINE PARAMETERS\n", 0), 0u) << installed.out;
    EXPECT_NE(installed.out.find("/pwgapext=f"), std::string::npos);

    write_file(work.file("veralin.hlp"), ">>HELP 9\nlocal help\n");
    RunResult local = run({"/help"});
    EXPECT_EQ(local.out, "local help\n");
    EXPECT_EQ(local.status, 1);
}

// The README's everyday commands, run one after the other with the installed
// program, write the files the README names after each (and leave the files
// they only read as they were).
TEST_F(Installed, TheReadmeCommandsWriteWhatTheReadmeSays) {
    const std::string readme = read_file(source_dir() + "/README.md");
    const std::size_t from = readme.find("## Using it");
    const std::size_t to = readme.find("\n## ", from + 1);
    ASSERT_NE(from, std::string::npos);
    std::istringstream in(readme.substr(from, to - from));
    struct Command {
        Args args;
        std::vector<std::string> files;  ///< `seqs.*` names in the text after it
    };
    std::vector<Command> commands;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("    veralin ", 0) == 0) {
            std::istringstream words(line.substr(12));
            Command c;
            for (std::string w; words >> w;) c.args.push_back(w);
            commands.push_back(c);
            continue;
        }
        if (commands.empty()) continue;
        for (std::size_t at = line.find("`seqs."); at != std::string::npos; at = line.find("`seqs.", at + 1)) {
            std::size_t end = line.find('`', at + 1);
            if (end != std::string::npos) commands.back().files.push_back(line.substr(at + 1, end - at - 1));
        }
    }
    ASSERT_EQ(commands.size(), 3u) << "a protein alignment, a guide tree reused, a bootstrap tree";

    fs::copy_file(source_dir() + "/examples/ferredoxins.fa", work.file("seqs.fasta"));
    for (const Command& c : commands) {
        ASSERT_FALSE(c.files.empty()) << c.args[0];
        std::map<std::string, std::string> read_before;
        for (const std::string& arg : c.args) {
            const std::string name = arg.substr(arg.find('=') + 1);  // a file or an option's file value
            if (file_exists(work.file(name))) read_before[name] = read_file(work.file(name));
        }
        for (const std::string& file : c.files) {
            if (!read_before.count(file)) {
                EXPECT_FALSE(file_exists(work.file(file))) << file << " before " << c.args[1];
            }
        }
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
        for (const std::string& file : c.files) {
            EXPECT_TRUE(file_exists(work.file(file))) << file;
            EXPECT_NE(r.out.find("[" + file + "]"), std::string::npos) << file << "\n" << r.out;
        }
        for (const auto& [file, bytes] : read_before) EXPECT_EQ(read_file(work.file(file)), bytes) << file;
    }
}

// man -l renders the installed page, and man finds it by name under the
// prefix's share/man.
TEST_F(Installed, ManualPageRendersWithMan) {
    if (!program_available("man")) GTEST_SKIP() << "man is not installed";
    const std::vector<std::string> env = {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat", "LC_ALL=C.UTF-8"};
    RunResult by_file = run_program("man", {"-l", prefix.file("share/man/man1/veralin.1")}, work.path(), env);
    EXPECT_EQ(by_file.status, 0) << by_file.err;
    EXPECT_EQ(by_file.err, "");
    for (const char* text : {"VERALIN(1)", "NAME", "SYNOPSIS", "OPTIONS", "FILES", "ENVIRONMENT",
                             "EXIT STATUS", "EXAMPLES", "VERALIN_THREADS", "VERALIN_TEST_SCRIPT"})
        EXPECT_NE(by_file.out.find(text), std::string::npos) << text;

    RunResult by_name = run_program("man", {"-M", prefix.file("share/man"), "veralin"}, work.path(), env);
    EXPECT_EQ(by_name.status, 0) << by_name.err;
    EXPECT_EQ(by_name.out, by_file.out);
}

// ---------------------------------------------------------------------------
// The manual page source
// ---------------------------------------------------------------------------

TEST(ManualPage, RendersWithoutAWarning) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    RunResult r = run_program("groff", {"-man", "-wall", "-Tutf8", source_dir() + "/doc/veralin.1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
}

// Every option of the option listing is explained, and the examples show the
// protein settings.
TEST(ManualPage, NamesEveryOptionAndTheProteinSettings) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    // Plain ASCII without overstriking, so the text can be searched.
    RunResult r = run_program("groff", {"-man", "-Tascii", "-P-cbou", "-rLL=200n", source_dir() + "/doc/veralin.1"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> names = listed_options();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_TRUE(mentions(r.out, name)) << name;
    for (const std::string& setting : protein_settings)
        EXPECT_TRUE(mentions(r.out, setting)) << setting;
    for (const char* status : {"\n       0 ", "\n       1 ", "\n       3 "})
        EXPECT_NE(r.out.find(status), std::string::npos) << "exit status" << status;
}

// Text lines with the group heading each falls under, from a line that
// `is_heading` accepts to the next.
struct GroupedLine {
    std::string heading;  ///< upper case
    std::string line;
};

std::vector<GroupedLine> grouped_lines(const std::string& text, bool (*is_heading)(const std::string&)) {
    std::vector<GroupedLine> out;
    std::istringstream in(text);
    std::string line, heading;
    while (std::getline(in, line)) {
        if (is_heading(line)) {
            heading.clear();
            for (char c : line)
                if (c != ' ' || !heading.empty()) heading += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        if (!heading.empty()) out.push_back({heading, line});
    }
    return out;
}

// The group an option belongs to: the heading of the first line that starts
// with it, else of the first line that mentions it.
std::string group_of(const std::vector<GroupedLine>& lines, const std::string& name) {
    for (const GroupedLine& g : lines) {
        std::size_t start = g.line.find_first_not_of(' ');
        if (start != std::string::npos && mentions(g.line.substr(start, name.size() + 1), name)) return g.heading;
    }
    for (const GroupedLine& g : lines)
        if (mentions(g.line, name)) return g.heading;
    return "";
}

// Help section headings stand alone in capitals ("   TREE PARAMETERS").
bool help_heading(const std::string& line) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start < 8) return false;
    for (std::size_t i = start; i < line.size(); ++i)
        if (!std::isupper(static_cast<unsigned char>(line[i])) && line[i] != ' ') return false;
    return true;
}

// Rendered subsections are indented by three blanks ("   Tree parameters").
bool manual_subsection(const std::string& line) {
    return line.size() > 3 && line.compare(0, 3, "   ") == 0 && std::isupper(static_cast<unsigned char>(line[3]));
}

// Each option sits in the manual's group of the same name as its group in
// the command-line help.
TEST(ManualPage, GroupsTheOptionsAsTheHelpFileDoes) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    TempDir dir;
    const std::string help = run_veralin({"/help"}, dir.path()).out;
    RunResult manual = run_program("groff", {"-man", "-Tascii", "-P-cbou", "-rLL=200n", source_dir() + "/doc/veralin.1"});
    ASSERT_EQ(manual.status, 0);
    const std::size_t from = manual.out.find("\nOPTIONS\n");
    const std::size_t to = manual.out.find("\nINPUT FORMATS\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);

    const std::vector<GroupedLine> help_lines = grouped_lines(help, help_heading);
    const std::vector<GroupedLine> manual_lines = grouped_lines(manual.out.substr(from, to - from), manual_subsection);
    std::vector<std::string> names = listed_options();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        std::string group = group_of(help_lines, name);
        EXPECT_NE(group, "") << name;
        EXPECT_EQ(group_of(manual_lines, name), group) << name;
    }
}

}  // namespace
}  // namespace veralin
