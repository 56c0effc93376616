// EMBOSS seqret as a real client, both ways: veralin reads what seqret
// writes in every input format seqret can write (EMBL, SwissProt, PIR,
// FASTA, MSF, GDE; this seqret has no RSF output), and seqret reads back
// veralin's GCG/MSF, NBRF/PIR and PHYLIP files with the same names and
// sequences.  GCG checks are compared with seqret's.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "sequences/readers.h"
#include "sequences/seq_test_util.h"
#include "sequences/writers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
using Strings = std::vector<std::string>;

struct Fixture {
    Strings names;
    Strings rows;  // upper case, '-' for gaps
};

// Four rows of 43 columns. The gaps fall at different places inside the rows and, in beta, at the
// end, while delta has none.
const Fixture protein = {{"alpha", "beta", "gamma", "delta"},
                         {"MKV-LAAGHHW--PQRSTVWYACDEFGHIKLMNPQRSTVWYAC",
                          "MKVQLA-GHHWKEPQRSTVWYACDEFGHIKLMNPQRSTVWY--",
                          "MKVQLAAGHHWKEPQRST--YACDEFGHIKLMNPQRSTVWYAC",
                          "MRVQLAAGHHWKEPQRSTVWYACDEFGHIKLMNPQRSTVWYAC"}};
// Both rows have 18 residues and no gaps, so they need no padding in an aligned format.
const Fixture dna = {{"dna1", "dna2"}, {"ACGTACGTTTGACCAGGT", "ACGTTCGTTTGACAAGGT"}};

// Removes gaps in all three spellings used here and puts the rest in upper case: "mk-V.~" becomes
// "MKV". The cast to unsigned char is needed because toupper is undefined for negative values
// other than EOF.
std::string ungapped(const std::string& row) {
    std::string s;
    for (char c : row)
        if (c != '-' && c != '.' && c != '~') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

Strings ungapped(const Strings& rows) {
    Strings out;
    for (const auto& r : rows) out.push_back(ungapped(r));
    return out;
}

// Gaps in one spelling, residues in upper case.
std::string normalised(const std::string& row) {
    // Unlike `ungapped` this keeps one character for each one read, so columns stay comparable:
    // "mk.V~" becomes "MK-V-".
    std::string s;
    for (char c : row) s += (c == '.' || c == '~') ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Adds a description after the name, so readers also have to separate the two. Without `gaps` the
// rows may differ in length.
std::string fasta(const Fixture& f, bool gaps) {
    std::string text;
    for (std::size_t i = 0; i < f.names.size(); ++i)
        text += ">" + f.names[i] + " description " + std::to_string(i + 1) + "\n" +
                (gaps ? f.rows[i] : ungapped(f.rows[i])) + "\n";
    return text;
}

// A FASTA file as name -> residues, in file order.
Fixture parse_fasta(const std::string& text) {
    Fixture f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            // In ">alpha description 1" the first blank is at 6, so 5 characters are taken from
            // position 1. With no blank the count is huge and substr stops at the end of the line.
            std::string name = line.substr(1, line.find_first_of(" \t") - 1);
            f.names.push_back(name);
            // Starts an empty row that the following lines are appended to, so wrapped sequences
            // are joined again. Text before the first title has no row and is dropped.
            f.rows.emplace_back();
        } else if (!f.rows.empty()) {
            f.rows.back() += normalised(line);
        }
    }
    return f;
}

// Skips its tests when seqret is not installed, since a skip in SetUp keeps the test body from
// running.
class Seqret : public ::testing::Test {
protected:
    void SetUp() override {
        if (!program_available("seqret")) GTEST_SKIP() << "EMBOSS seqret is not installed";
    }
    RunResult seqret(const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        // Makes seqret run without prompting, so a missing argument cannot leave the test waiting
        // for input.
        all.push_back("-auto");
        return run_program("seqret", all, dir.path());
    }
    TempDir dir;
};

// ---------------------------------------------------------------------------
// seqret writes, veralin reads.

TEST_F(Seqret, VeralinReadsEveryFormatSeqretWrites) {
    struct Case {
        const char* seqret_format;
        const Fixture* fixture;
        bool aligned;  // the gaps are kept by the format
        // The format veralin detects, which may cover two seqret names: swiss and embl are both
        // reported as EMBL/Swiss-Prot, pir and nbrf both as PIR.
        const char* reported;
    } cases[] = {
        {"swiss", &protein, false, "EMBL/Swiss-Prot"}, {"embl", &dna, false, "EMBL/Swiss-Prot"},
        {"pir", &protein, false, "PIR"},               {"nbrf", &dna, false, "PIR"},
        {"fasta", &protein, true, "Pearson"},          {"msf", &protein, true, "Pileup/MSF"},
        {"msf", &dna, true, "Pileup/MSF"},             {"gde", &protein, false, "GDE"},
        {"gde", &dna, false, "GDE"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.seqret_format) + (c.fixture == &dna ? " dna" : " protein");
        // For formats tested without gaps seqret is handed bare residues, so its treatment of gaps
        // plays no part in the result.
        write_file(dir.file("in.fa"), fasta(*c.fixture, c.aligned));
        std::string written = std::string("from_seqret.") + c.seqret_format;
        // The "fasta::" prefix states the input format, so seqret does not have to guess it.
        RunResult s = seqret({"-sequence", "fasta::in.fa", "-osformat", c.seqret_format, "-outseq", written});
        ASSERT_EQ(s.status, 0) << label << s.err;
        // A status of 0 alone would not show that seqret wrote any sequences.
        ASSERT_NE(read_file(dir.file(written)), "") << label;

        // Converting to PIR shows what the binary understood. The result is then loaded in the
        // test process, so names and rows are compared as data rather than as text.
        RunResult r = run_veralin({written, "/output=pir", "/outfile=back.pir", "/convert", "/batch"}, dir.path());
        ASSERT_EQ(r.status, 0) << label << "\n" << r.out << read_file(dir.file(written));
        // The detected format is on the first line; the lines after it describe the sequences and
        // are not checked here.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("Sequence format is ") + c.reported) << label;

        Alignment store;
        store.sequence_file_name = dir.file("back.pir");
        ScopedCapture quiet;
        ASSERT_EQ(load_sequences(store, false), static_cast<int>(c.fixture->names.size())) << label;
        EXPECT_EQ(seqtest::all_names(store), c.fixture->names) << label;
        // Aligned formats must return the rows column for column. For the others gaps are removed
        // on both sides, so padding of shorter sequences does not count as a difference.
        if (c.aligned)
            EXPECT_EQ(seqtest::all_sequences(store), c.fixture->rows) << label;
        else
            EXPECT_EQ(ungapped(seqtest::all_sequences(store)), ungapped(c.fixture->rows)) << label;
    }
}

// ---------------------------------------------------------------------------
// veralin writes, seqret reads.

TEST_F(Seqret, SeqretReadsVeralinGcgPirAndPhylipFiles) {
    // The gapped rows are used for all three formats, so the gap positions must survive the trip
    // through both programs.
    write_file(dir.file("family.fa"), fasta(protein, true));
    struct Case {
        const char* output;
        const char* file;
        const char* seqret_format;
    } cases[] = {{"gcg", "family.msf", "msf"}, {"pir", "family.pir", "pir"}, {"phylip", "family.phy", "phylip"}};
    for (const Case& c : cases) {
        RunResult r = run_veralin({"family.fa", std::string("/output=") + c.output, "/convert", "/batch"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        RunResult s = seqret({"-sequence", std::string(c.seqret_format) + "::" + c.file, "-osformat", "fasta",
                              "-outseq", "stdout"});
        ASSERT_EQ(s.status, 0) << c.output << s.err;
        Fixture back = parse_fasta(s.out);
        EXPECT_EQ(back.names, protein.names) << c.output;
        // parse_fasta has already turned '.' and '~' into '-', so a different gap spelling in
        // seqret's output does not matter.
        EXPECT_EQ(back.rows, protein.rows) << c.output << "\n" << s.out;
    }
}

TEST_F(Seqret, SeqretReadsPhylipNamesCutToTenCharacters) {
    // The first two names exceed ten characters: "alpha_long_one" becomes "alpha_long" and
    // "beta_long_two" becomes "beta_long_". They still differ after the cut, so each row can be
    // matched to its name.
    Fixture long_names = {{"alpha_long_one", "beta_long_two", "gamma"}, {"ACDEFG", "ACDEFH", "ACDEFK"}};
    write_file(dir.file("long.fa"), fasta(long_names, true));
    RunResult r = run_veralin({"long.fa", "/output=phylip", "/convert", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    // The warning ends without a line break, so the line about the created file follows it
    // directly in the expected text.
    EXPECT_NE(r.out.find("WARNING: Truncating sequence names to 10 characters for PHYLIP output."
                         "PHYLIP-Alignment file created   [long.phy]"),
              std::string::npos)
        << r.out;
    RunResult s = seqret({"-sequence", "phylip::long.phy", "-osformat", "fasta", "-outseq", "stdout"});
    ASSERT_EQ(s.status, 0) << s.err;
    Fixture back = parse_fasta(s.out);
    EXPECT_EQ(back.names, (Strings{"alpha_long", "beta_long_", "gamma"}));
    EXPECT_EQ(back.rows, long_names.rows);
}

// ---------------------------------------------------------------------------
// GCG checks.

struct MsfChecks {
    std::map<std::string, long> check;         // per sequence, from the Name lines
    // Stays -1 when no header line with a check is found; real checks are remainders modulo 10000
    // and so not negative.
    long total = -1;                           // the header's check
    std::map<std::string, std::string> rows;   // characters of the data blocks
};

// Reads the checks and the data of an MSF file written by either program.
MsfChecks read_msf(const std::string& text) {
    MsfChecks m;
    std::istringstream in(text);
    std::string line;
    // False while the header is read, true after the "//" line. The same first word is handled
    // differently in the two parts.
    bool data = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (!data) {
            if (first == "//") data = true;
            std::size_t at = line.find("Check:");
            if (first == "Name:") {
                std::string name;
                std::istringstream(line.substr(line.find("Name:") + 5)) >> name;
                // Skips the six characters of "Check:"; stol then passes over blanks and stops
                // after the digits, so "Check:  5852  Weight:" gives 5852.
                m.check[name] = std::stol(line.substr(at + 6));
            } else if (at != std::string::npos && line.find("MSF:") != std::string::npos) {
                m.total = std::stol(line.substr(at + 6));
            }
            continue;
        }
        // Names collected from the header decide what counts as data, so the header has to come
        // first.
        if (!m.check.count(first)) continue;  // ruler lines
        std::string piece;
        while (words >> piece) m.rows[first] += piece;
    }
    return m;
}

// Compares checks in three steps: a sequence of full length, a set of equal lengths, and gapped
// rows whose characters are taken from seqret's own output.
TEST_F(Seqret, ChecksAgreeWithSeqretOnTheSameCharacters) {
    // Without gaps both programs write the same characters: every check and
    // the total must be equal.
    Fixture plain = {{"one", "two", "three"},
                     {std::string(130, 'W') + "ACDEFGHIKLMNPQRSTVWY", "MKVLAAGHHWKEPQRSTVWYACDEFGHIKLMNPQRSTVWY",
                      "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY"}};
    write_file(dir.file("plain.fa"), fasta(plain, false));
    ASSERT_EQ(run_veralin({"plain.fa", "/output=gcg", "/convert", "/batch"}, dir.path()).status, 0);
    MsfChecks ours = read_msf(read_file(dir.file("plain.msf")));
    RunResult s = seqret({"-sequence", "msf::plain.msf", "-osformat", "msf", "-outseq", "stdout"});
    ASSERT_EQ(s.status, 0) << s.err;
    MsfChecks theirs = read_msf(s.out);
    // seqret pads the shorter sequences to the alignment length as veralin
    // does, but with its own gap characters: compare the full-length one.
    EXPECT_EQ(ours.check.at("one"), theirs.check.at("one"));
    EXPECT_EQ(ours.rows.at("one"), theirs.rows.at("one"));

    // Both rows have 40 residues, so neither program pads and all checks and the totals can be
    // compared.
    Fixture equal_lengths = {{"one", "two"},
                             {"MKVLAAGHHWKEPQRSTVWYACDEFGHIKLMNPQRSTVWY", "ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY"}};
    write_file(dir.file("equal.fa"), fasta(equal_lengths, false));
    ASSERT_EQ(run_veralin({"equal.fa", "/output=gcg", "/convert", "/batch"}, dir.path()).status, 0);
    ours = read_msf(read_file(dir.file("equal.msf")));
    s = seqret({"-sequence", "msf::equal.msf", "-osformat", "msf", "-outseq", "stdout"});
    theirs = read_msf(s.out);
    EXPECT_EQ(ours.check, theirs.check);
    EXPECT_EQ(ours.total, theirs.total);

    // With gaps seqret writes '.' and '~' where veralin writes '-'; the check
    // of the characters seqret wrote, computed by veralin, is seqret's check.
    write_file(dir.file("gapped.fa"), fasta(protein, true));
    // seqret reads the gapped FASTA directly; from veralin only the check function is used in this
    // part.
    s = seqret({"-sequence", "fasta::gapped.fa", "-osformat", "msf", "-outseq", "stdout"});
    ASSERT_EQ(s.status, 0) << s.err;
    theirs = read_msf(s.out);
    // Ensures that all four sequences were parsed, as the loop would otherwise pass over missing
    // ones unnoticed.
    ASSERT_EQ(theirs.rows.size(), protein.names.size()) << s.out;
    long total = 0;
    for (const auto& [name, chars] : theirs.rows) {
        EXPECT_EQ(gcg_check(chars, 1), theirs.check.at(name)) << name << " " << chars;
        total += theirs.check.at(name);
    }
    // The header holds the sum reduced modulo 10000; checks adding up to 17000, for example, would
    // appear as 7000.
    EXPECT_EQ(total % 10000, theirs.total);
}

}  // namespace
}  // namespace veralin
