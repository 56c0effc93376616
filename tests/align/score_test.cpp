// The alignment score's two ways to its total: pair by pair, and column by
// column from counts of codes and of gap runs.  Wherever the columns give a
// total it must be the pairs' total, bit for bit, on any number of threads.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "align/progressive.h"
#include "align_fixtures.h"
#include "base/messages.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using align_test::make_store;

// Random aligned rows over `letters`: gap runs opened with `open` and
// continued with `extend` ('-' and '.' both), the first and last columns of
// some rows gapped, `blank` columns gapped in every row, and with `ragged`
// rows cut to random lengths from half the width up.
struct Shape {
    int rows;
    int columns;
    double open;
    double extend;
    int blank;
    bool ragged;
};

std::vector<std::string> random_rows(unsigned seed, const Shape& shape, const std::string& letters) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(letters.size()) - 1);
    std::vector<std::string> rows;
    for (int r = 0; r < shape.rows; ++r) {
        std::string row;
        bool in_gap = false;
        for (int k = 0; k < shape.columns; ++k) {
            in_gap = unit(rng) < (in_gap ? shape.extend : shape.open);
            row += in_gap ? (unit(rng) < 0.5 ? '-' : '.') : letters[letter(rng)];
        }
        if (unit(rng) < 0.3)
            for (int k = 0; k < shape.columns / 5; ++k) row[k] = '-';
        if (unit(rng) < 0.3)
            for (int k = shape.columns - shape.columns / 4; k < shape.columns; ++k) row[k] = '.';
        if (shape.ragged)
            row.resize(shape.columns / 2 +
                       static_cast<std::size_t>(unit(rng) * (shape.columns - shape.columns / 2 + 1)) %
                           (shape.columns - shape.columns / 2 + 1));
        rows.push_back(row);
    }
    std::uniform_int_distribution<int> column(0, shape.columns - 1);
    for (int b = 0; b < shape.blank; ++b) {
        const int k = column(rng);
        for (std::string& row : rows)
            if (k < static_cast<int>(row.size())) row[k] = '-';
    }
    return rows;
}

ScoreMatrix identity_matrix(const Alphabet& alphabet) {
    ScoreMatrix matrix;
    build_score_matrix(MatrixSlot{}, alphabet, true, 100, matrix);
    return matrix;
}

// Random entries in -400..1000 over the residue codes; symmetric or not.
ScoreMatrix random_matrix(const Alphabet& alphabet, bool symmetric, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> entry(-400, 1000);
    ScoreMatrix matrix;
    matrix.reset(alphabet.count());
    for (int a = 0; a < alphabet.count(); ++a)
        for (int b = 0; b <= a; ++b) {
            matrix.at(a, b) = entry(rng);
            matrix.at(b, a) = symmetric || a == b ? matrix(a, b) : matrix(a, b) + 1;
        }
    return matrix;
}

// Compares the columns with the pairs on one store: when `by_columns` is
// expected the columns must give a total, and every total they give must be
// the pairs', on 1 and 8 threads.
void expect_same_totals(const Alignment& store, const ScoreMatrix& matrix, double gapopen, bool by_columns,
                        const std::string& label) {
    const std::int64_t pairs = score_total_by_pairs(store, matrix, gapopen, 1);
    EXPECT_EQ(score_total_by_pairs(store, matrix, gapopen, 8), pairs) << label;
    for (int threads : {1, 8}) {
        const std::optional<std::int64_t> columns = score_total_by_columns(store, matrix, gapopen, threads);
        EXPECT_EQ(columns.has_value(), by_columns) << label << " threads " << threads;
        if (columns) {
            EXPECT_EQ(*columns, pairs) << label << " threads " << threads;
        }
    }
}

double as_charge(double gapopen) { return static_cast<double>(static_cast<float>(gapopen)); }

TEST(AlignmentScoreTotal, ColumnsGiveThePairsTotalOnRandomAlignments) {
    struct Case {
        const char* name;
        Shape shape;
        std::string letters;
    };
    const Case cases[] = {
        {"one row", {1, 40, 0.1, 0.5, 0, false}, "ACDE"},
        {"two rows", {2, 50, 0.2, 0.5, 1, false}, "ACDE"},
        {"few letters, short runs", {30, 90, 0.15, 0.3, 2, false}, "AC"},
        {"long gap runs", {25, 150, 0.05, 0.95, 0, false}, "ACDEFGHIKL"},
        {"mostly gaps", {20, 80, 0.6, 0.9, 5, false}, "ACD"},
        {"unequal lengths", {25, 100, 0.1, 0.6, 3, true}, "ACDE"},
        {"unequal lengths, long runs", {40, 130, 0.05, 0.9, 2, true}, "AC"},
        {"wider than a block of columns", {12, 300, 0.08, 0.8, 4, true}, align_test::AMINO},
    };
    for (const Case& c : cases)
        for (unsigned seed : {1u, 2u, 3u}) {
            const Alignment store = make_store(random_rows(seed, c.shape, c.letters), c.letters);
            const std::string label = std::string(c.name) + " seed " + std::to_string(seed);
            const ScoreMatrix identity = identity_matrix(store.alphabet);
            for (double gapopen : {1.0, 10.0, 0.25, -2.0, 0.0})
                expect_same_totals(store, identity, as_charge(gapopen), true,
                                   label + " gapopen " + std::to_string(gapopen));
            expect_same_totals(store, random_matrix(store.alphabet, true, seed), as_charge(3.0), true,
                               label + " symmetric matrix with negatives");
        }
}

// Hand-made stores where the rule's details decide the count: ties of run
// lengths, gap codes of both kinds, rows that end early before and after
// longer ones, empty rows and columns that are gaps in every row.
TEST(AlignmentScoreTotal, ColumnsGiveThePairsTotalOnEdgeCases) {
    const std::vector<std::vector<std::string>> stores = {
        {"A--A-A", "A-AA--", "--AAAA"},
        {"ACDE", "AC"},
        {"AC", "ACDE"},
        {"AC", "ACDE", "A", "ACD-"},
        {"", "AC-", "A"},
        {"---", "---"},
        {"A.-C", "A-.C", "..CC"},
        {"-A-", "A-A", "---", "AAA"},
    };
    for (const auto& texts : stores) {
        const Alignment store = make_store(texts);
        for (double gapopen : {1.0, 7.0})
            expect_same_totals(store, identity_matrix(store.alphabet), as_charge(gapopen), true, texts[0]);
    }
}

// Inputs the columns cannot be sure of are left to the pairs: a charge with
// a fraction (each pair's truncation counts), totals that could round or be
// held, a matrix that is not symmetric.
TEST(AlignmentScoreTotal, ColumnsGiveNothingWhereTheyCouldDiffer) {
    const Alignment store = make_store(random_rows(7, {15, 60, 0.2, 0.6, 1, false}, "ACD"), "ACD");
    const ScoreMatrix identity = identity_matrix(store.alphabet);
    struct Case {
        const char* name;
        double gapopen;
        bool by_columns;
    };
    const Case cases[] = {
        {"fraction", 0.3, false},
        {"a third", 0.333, false},
        {"whole charge near the bound", 1e9, true},
        {"charge past the bound", 1e13, false},
        {"huge", 1e30, false},
    };
    for (const Case& c : cases) expect_same_totals(store, identity, as_charge(c.gapopen), c.by_columns, c.name);
    expect_same_totals(store, random_matrix(store.alphabet, false, 5), as_charge(1.0), false, "not symmetric");
}

// alignment_score itself reports the same score whichever way its total
// came, on any number of threads.
TEST(AlignmentScoreTotal, ScoreIsTheSameOnBothWays) {
    const Alignment store = make_store(random_rows(11, {30, 120, 0.1, 0.7, 2, false}, align_test::AMINO));
    for (double gapopen : {1.0, 0.3}) {
        Parameters params;
        params.gapopen = gapopen;
        const std::int64_t total =
            score_total_by_pairs(store, identity_matrix(store.alphabet), as_charge(gapopen), 1);
        const int expected = static_cast<int>(total / (store.nseqs * 100LL * store.seq_lengths[1]));
        for (int threads : {1, 8}) {
            ScopedCapture cap;
            EXPECT_EQ(alignment_score(store, params, threads), expected) << gapopen;
        }
    }
}

}  // namespace
}  // namespace veralin
