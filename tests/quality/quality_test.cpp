// Column scores, exceptional residues, low-scoring segments and their
// weights, the quality scores file and the dialog parameters.
#include "quality/quality.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "quality/quality_fixtures.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::store_of;
using testing::TempDir;
using testing::write_file;

// One column per case: each character is one sequence's residue there.
std::vector<std::string> column_rows(const std::string& column) {
    std::vector<std::string> rows;
    for (char c : column) rows.push_back(std::string(1, c));
    return rows;
}

PanelQuality scores_of(const Alignment& store, int plot_scale = 5, int cutoff = 5) {
    QualityParameters params;
    EXPECT_TRUE(set_score_plot_scale(params, plot_scale));
    EXPECT_TRUE(set_exception_cutoff(params, cutoff));
    PanelQuality quality;
    EXPECT_TRUE(compute_column_scores(store, panel_range(store, 0, store.nseqs), MatrixSlot{}, params, quality));
    return quality;
}

// A BLAST-layout matrix over A and C: +5 alike, -4 unlike.
MatrixSlot blast_slot(const TempDir& dir) {
    write_file(dir.file("ac.mat"), "   A  C\nA  5 -4\nC -4  5\n");
    ScopedCapture quiet;
    std::optional<LoadedMatrix> loaded = read_matrix_file(dir.file("ac.mat"), 1);
    EXPECT_TRUE(loaded);
    MatrixSlot slot;
    slot.kind = MatrixKind::file;
    slot.name = "ac.mat";
    if (loaded) slot.matrix = std::make_shared<const LoadedMatrix>(std::move(*loaded));
    return slot;
}

// ---- Column scores ---------------------------------------------------------

TEST(ColumnScores, IdentityMatrixScoresByTheFormula) {
    struct Case {
        const char* column;
        int plot_scale;
        int score;
    };
    const Case cases[] = {
        {"AAAA", 5, 100},  // conserved, no gaps
        {"AAAA", 1, 100},
        {"AA--", 5, 44},   // distance 0.5 from the diluted profile: exp(-0.125) x 50
        {"AA--", 6, 46},   // exp(-0.5 / 8) x 50
        {"AA--", 10, 48},  // exp(-0.5 / 24) x 50
        {"AA--", 1, 26},   // exp(-0.5 x 5 / 4) x 50
        {"AACC", 5, 83},   // both at distance sqrt(0.5): exp(-0.177) x 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " at scale " + std::to_string(c.plot_scale));
        const PanelQuality q = scores_of(store_of(column_rows(c.column)), c.plot_scale);
        ASSERT_EQ(q.column_scores.size(), 1u);
        EXPECT_EQ(q.column_scores[0], c.score);
    }
}

TEST(ColumnScores, SequencesThatEndCountAsGaps) {
    const Alignment store = store_of({"CAG", "CA", "C", "CAG"});
    const PanelQuality q = scores_of(store);
    // Column 2: three A of four, exp(-0.25 / 4) x 75; column 3: two of four.
    EXPECT_EQ(q.column_scores, (std::vector<int>{100, 70, 44}));
    // A column of gaps only scores 0, and so does a store without residues.
    EXPECT_EQ(scores_of(store_of({"A-", "C-"})).column_scores[1], 0);
    EXPECT_EQ(scores_of(store_of({"--", "-"})).column_scores, (std::vector<int>{0, 0}));
}

TEST(ColumnScores, ExceptionalResiduesNeedFourResidues) {
    struct Case {
        const char* column;
        const char* exceptional;  // one flag per sequence
    };
    const Case cases[] = {
        {"AAC", "000"},  // fewer than four: the limit is the largest distance
        {"ACG", "000"},
        {"AAAC", "0001"},
        {"AAAAAAAC", "00000001"},
        {"AAAA-C", "000001"},
        {"AACC", "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const PanelQuality q = scores_of(store_of(column_rows(c.column)));
        std::string flags;
        for (std::uint8_t f : q.exceptional) flags += static_cast<char>('0' + f);
        EXPECT_EQ(flags, c.exceptional);
    }
}

TEST(ColumnScores, CutoffMovesTheLimit) {
    // Four A, two C, two G: the C and G residues sit further from the
    // profile; a low cutoff marks them, a high one does not.
    const Alignment store = store_of(column_rows("AAAACCGG"));
    const PanelQuality low = scores_of(store, 5, 1);
    const PanelQuality high = scores_of(store, 5, 10);
    int low_count = 0, high_count = 0;
    for (std::uint8_t f : low.exceptional) low_count += f;
    for (std::uint8_t f : high.exceptional) high_count += f;
    EXPECT_GE(low_count, high_count);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(low.exceptional[r], 0) << r;
}

TEST(ColumnScores, PanelOfPartOfTheStore) {
    const Alignment store = store_of({"AC", "AC", "CC", "CC"});
    QualityParameters params;
    PanelQuality q;
    ASSERT_TRUE(compute_column_scores(store, panel_range(store, 2, 2), MatrixSlot{}, params, q));
    EXPECT_EQ(q.rows, 2);
    EXPECT_EQ(q.column_scores, (std::vector<int>{100, 100}));
}

TEST(ColumnScores, MatrixThatCannotBeBuiltLeavesTheResults) {
    TempDir dir;
    const MatrixSlot slot = blast_slot(dir);  // knows A and C only
    const Alignment store = store_of({"AG", "AG"});
    PanelQuality q;
    q.column_scores = {7, 7};
    QualityParameters params;
    ScopedCapture capture;
    EXPECT_FALSE(compute_column_scores(store, panel_range(store, 0, 2), slot, params, q));
    EXPECT_EQ(capture.text, "ERROR: residue G not found in user matrix");
    EXPECT_EQ(q.column_scores, (std::vector<int>{7, 7}));
}

// ---- Low-scoring segments --------------------------------------------------

// Four sequences with a C each in their last columns, and one with CC
// where the others have AA.
Alignment outlier_store() {
    return store_of({"AAAAAAAAAAAC", "AAAAAAAAAACA", "AAAAAAAAACAA", "AAAAAAAACAAA", "AAAACCAAAAAA"});
}

std::string marks_row(const PanelQuality& q, int r) {
    std::string row;
    for (int c = 0; c < q.columns; ++c) {
        const int m = q.segment_marks[static_cast<std::size_t>(r) * q.columns + c];
        row += m == 1 ? '#' : m == -1 ? 'h' : '.';
    }
    return row;
}

TEST(LowScoringSegments, ShortSegmentHiddenAtThreeShownAtTwoWithoutRecalculation) {
    TempDir dir;
    const MatrixSlot slot = blast_slot(dir);
    const Alignment store = outlier_store();
    PanelQuality q;
    ScopedCapture capture;
    ASSERT_TRUE(compute_low_scoring_segments(store, panel_range(store, 0, 5), slot, 3, q));
    EXPECT_EQ(capture.text.find("Calculating sequence weights...\n"), 0u) << capture.text;
    EXPECT_NE(capture.text.find("Calculating profile scores...\nDone.\n"), std::string::npos) << capture.text;
    const auto rows = [&] {
        std::vector<std::string> all;
        for (int r = 0; r < 5; ++r) all.push_back(marks_row(q, r));
        return all;
    };
    // Each lone C is a segment of one, the outlier's CC one of two.
    const std::vector<std::string> hidden{"...........h", "..........h.", ".........h..", "........h...",
                                          "....hh......"};
    const std::vector<std::string> pair_shown{"...........h", "..........h.", ".........h..", "........h...",
                                              "....##......"};
    const std::vector<std::string> all_shown{"...........#", "..........#.", ".........#..", "........#...",
                                             "....##......"};
    EXPECT_EQ(rows(), hidden);
    filter_segments(q, 2);
    EXPECT_EQ(rows(), pair_shown);
    filter_segments(q, 3);
    EXPECT_EQ(rows(), hidden);
    filter_segments(q, 1);
    EXPECT_EQ(rows(), all_shown);
}

TEST(LowScoringSegments, WeightsAreKeptAndMatrixFailureMarksNothing) {
    TempDir dir;
    const MatrixSlot slot = blast_slot(dir);
    const Alignment store = outlier_store();
    PanelQuality q;
    {
        ScopedCapture quiet;
        ASSERT_TRUE(compute_low_scoring_segments(store, panel_range(store, 0, 5), slot, 1, q));
    }
    ASSERT_TRUE(q.panel_weights);
    EXPECT_EQ(q.panel_weights->size(), 5u);
    const auto before = q.segment_marks;
    // Weights already there: no second tree.
    {
        ScopedCapture capture;
        ASSERT_TRUE(compute_low_scoring_segments(store, panel_range(store, 0, 5), slot, 1, q));
        EXPECT_EQ(capture.text.find("Calculating sequence weights"), std::string::npos);
    }
    const Alignment other = store_of({"AG", "AG"});
    PanelQuality failed = q;
    failed.panel_weights = std::vector<int>{50, 50};
    ScopedCapture capture;
    EXPECT_FALSE(compute_low_scoring_segments(other, panel_range(other, 0, 2), slot, 1, failed));
    EXPECT_EQ(failed.segment_marks, before);
}

TEST(LowScoringSegments, IdentityMatrixFindsNone) {
    // Against the identity matrix no residue scores below 0 (unlike residues
    // score 0), so no stretch is ever low-scoring.
    const Alignment store = outlier_store();
    PanelQuality q;
    ScopedCapture quiet;
    ASSERT_TRUE(compute_low_scoring_segments(store, panel_range(store, 0, 5), MatrixSlot{}, 1, q));
    for (int r = 0; r < 5; ++r) EXPECT_EQ(marks_row(q, r), "............") << r;
}

TEST(LowScoringSegments, GapsSplitSegments) {
    TempDir dir;
    const MatrixSlot slot = blast_slot(dir);
    const Alignment store =
        store_of({"AAAAAAAAAA", "AAAAAAAAAA", "AAAAAAAAAA", "AAAAAAAAAA", "AACC-CCAAA"});
    // (The four alike sequences share one weight; the fifth weighs more.)
    PanelQuality q;
    ScopedCapture quiet;
    ASSERT_TRUE(compute_low_scoring_segments(store, panel_range(store, 0, 5), slot, 3, q));
    EXPECT_EQ(marks_row(q, 4), "..hh.hh...");
}

// ---- Weights and the temporary tree file -----------------------------------

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PanelWeights, UsersTmpPhIsLeftUntouched) {
    TempDir work, temp;
    write_file(work.file("tmp.ph"), "my own tree, not to be lost\n");
    char buf[4096];
    const std::string old = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    std::optional<std::vector<int>> weights;
    {
        ScopedEnv tmpdir("TMPDIR", temp.path());
        Alignment store = outlier_store();
        store.distance_matrix(1, 2) = 42.0;
        ScopedCapture capture;
        weights = compute_panel_weights(store, panel_range(store, 0, 5));
        EXPECT_EQ(capture.text.find("Calculating sequence weights...\n"), 0u);
        EXPECT_EQ(store.distance_matrix(1, 2), 42.0);  // the store's distances stay
        EXPECT_TRUE(listing(temp.path()).empty());     // the private file is gone
    }
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_EQ(read_file(work.file("tmp.ph")), "my own tree, not to be lost\n");
    EXPECT_EQ(listing(work.path()), std::vector<std::string>{"tmp.ph"});
    ASSERT_TRUE(weights);
    ASSERT_EQ(weights->size(), 5u);
    // The outlier sits on the longest branch and weighs most.
    for (int r = 0; r < 4; ++r) EXPECT_GT((*weights)[4], (*weights)[r]);
}

TEST(PanelWeights, OneSequenceWeighsOneHundred) {
    const Alignment store = store_of({"AC", "CA"});
    ScopedCapture capture;
    EXPECT_EQ(compute_panel_weights(store, panel_range(store, 1, 1)), std::optional<std::vector<int>>(std::vector<int>{100}));
    EXPECT_EQ(capture.text, "Calculating sequence weights...\nDone.\n");
    EXPECT_FALSE(compute_panel_weights(store, panel_range(store, 0, 0)));
}

TEST(PanelWeights, TreeThatCannotBeReadLeavesNoWeights) {
    // A name the tree text cannot hold (the reader's punctuation).
    Alignment store = store_of({"AAAA", "AACC", "CCCC"});
    store.seq_names[2] = "two,names";
    PanelQuality q;
    TempDir dir;
    ScopedCapture capture;
    const bool done = compute_low_scoring_segments(store, panel_range(store, 0, 3), blast_slot(dir), 1, q);
    EXPECT_FALSE(done) << capture.text;
    EXPECT_FALSE(q.panel_weights);
    EXPECT_TRUE(q.segment_marks.empty());
    EXPECT_NE(capture.text.find("ERROR"), std::string::npos) << capture.text;
}

// ---- The quality scores file -----------------------------------------------

std::string saved(const Alignment& store, const std::vector<int>& selected, const std::vector<int>& scores) {
    TempDir dir;
    std::FILE* out = std::fopen(dir.file("q").c_str(), "w");
    EXPECT_TRUE(out);
    EXPECT_TRUE(save_quality_scores(out, store, selected, scores));
    std::fclose(out);
    return read_file(dir.file("q"));
}

TEST(QualityScoresFile, SelectedSequencesColumnByColumn) {
    const Alignment store = store_of({"AC-GT", "A--GT", "ACDGTT"});
    const std::vector<int> scores{100, 50, 7, 100, 99, 3};
    // Column 3 holds only gaps among the two selected: skipped.
    EXPECT_EQ(saved(store, {1, 2}, scores), "A A \t100\nC - \t 50\nG G \t100\nT T \t 99\n");
    // Past the end of a sequence its word is the gap word.
    EXPECT_EQ(saved(store, {2, 3}, scores), "A A \t100\n- C \t 50\n- D \t  7\nG G \t100\nT T \t 99\n- T \t  3\n");
    // A number that is no sequence of the store writes nothing.
    TempDir dir;
    std::FILE* out = std::fopen(dir.file("q").c_str(), "w");
    ASSERT_TRUE(out);
    EXPECT_FALSE(save_quality_scores(out, store, std::vector<int>{1, 4}, scores));
    std::fclose(out);
    EXPECT_EQ(read_file(dir.file("q")), "");
}

TEST(QualityScoresFile, WordsOfThreeCharacters) {
    const Alignment store = store_of({"Ala Gly", "Ala -"}, 3);
    EXPECT_EQ(saved(store, {1, 2}, {100, 44}), "A l a A l a \t100\nG l y - - - \t 44\n");
}

TEST(QualityScoresFile, RequestNeedsSequencesAndASelection) {
    const Alignment empty;
    const Alignment store = store_of({"AC"});
    const std::vector<int> none, one{1};
    struct Case {
        const Alignment* store;
        const std::vector<int>* selected;
        bool ok;
        const char* messages;
    };
    const Case cases[] = {
        {&empty, &one, false, "ERROR: No file loaded"},
        {&store, &none, false, "WARNING: Select sequences to be written by clicking on the names."},
        {&store, &one, true, ""},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        EXPECT_EQ(check_quality_scores_request(*c.store, *c.selected), c.ok);
        EXPECT_EQ(capture.text, c.messages);
    }
}

// ---- Parameters ------------------------------------------------------------

TEST(QualityParameters, DefaultsAndRanges) {
    const QualityParameters defaults;
    EXPECT_EQ(defaults.score_plot_scale, 5);
    EXPECT_EQ(defaults.exception_cutoff, 5);
    EXPECT_EQ(defaults.min_segment_length, 1);
    EXPECT_EQ(defaults.column_matrix, QualityMatrix::identity);
    EXPECT_EQ(defaults.segment_matrix, QualityMatrix::identity);
    EXPECT_FALSE(defaults.show_exceptional);
    EXPECT_FALSE(defaults.show_segments);

    using Setter = bool (*)(QualityParameters&, int);
    struct Case {
        Setter set;
        int QualityParameters::*field;
        int low, high;
    };
    const Case cases[] = {
        {set_score_plot_scale, &QualityParameters::score_plot_scale, 1, 10},
        {set_exception_cutoff, &QualityParameters::exception_cutoff, 1, 10},
        {set_min_segment_length, &QualityParameters::min_segment_length, 1, 20},
    };
    for (const Case& c : cases) {
        QualityParameters p;
        EXPECT_TRUE(c.set(p, c.low));
        EXPECT_EQ(p.*c.field, c.low);
        EXPECT_TRUE(c.set(p, c.high));
        EXPECT_FALSE(c.set(p, c.high + 1));
        EXPECT_FALSE(c.set(p, c.low - 1));
        EXPECT_EQ(p.*c.field, c.high);
    }
    EXPECT_EQ(slider_value(SCORE_SLIDER_MAX), MAX_PLOT_SCALE);
    EXPECT_EQ(slider_value(SEGMENT_SLIDER_MAX), MAX_SEGMENT_LENGTH);
    EXPECT_EQ(slider_position(5), 4);
}

TEST(QualityParameters, Labels) {
    EXPECT_EQ(slider_label("Score Plot Scale:", 5), "Score Plot Scale:     5");
    EXPECT_EQ(plot_scale_label(10), "Score Plot Scale:   10");
    EXPECT_EQ(exception_cutoff_label(3), "Residue Exception Cutoff:    3");
    EXPECT_EQ(segment_length_label(20), "Minimum Length of Segments:   20");
}

TEST(QualityParameters, MatrixChoice) {
    MatrixSlots slots;
    slots[MatrixSlotId::quality_segments].kind = MatrixKind::file;
    slots[MatrixSlotId::quality_segments].name = "mine";
    EXPECT_EQ(quality_matrix_slot(slots, MatrixSlotId::quality_segments, QualityMatrix::identity).kind,
              MatrixKind::identity);
    EXPECT_EQ(quality_matrix_slot(slots, MatrixSlotId::quality_segments, QualityMatrix::user_defined).name, "mine");
}

}  // namespace
}  // namespace veralin
