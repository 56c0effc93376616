// The comparison of a sample tree's splits with the standard tree's, and the
// diagram of the bootstrap report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trees/bootstrap.h"

namespace veralin {
namespace {

// A join table over n items whose rows 1..n-3 hold the given clusters (sets
// of items) and whose row n-2 holds `groups` (one digit per item).
JoinTable table_of(int n, const std::vector<std::vector<int>>& clusters, const std::string& groups = "") {
    JoinTable table;
    table.reset(n);
    for (std::size_t r = 0; r < clusters.size(); ++r)
        for (int item : clusters[r]) table(static_cast<int>(r) + 1, item) = 1;
    for (std::size_t k = 0; k < groups.size(); ++k)
        table(n - 2, static_cast<int>(k) + 1) = static_cast<std::uint8_t>(groups[k] - '0');
    return table;
}

std::vector<int> range_of(int from, int to) {
    std::vector<int> items;
    for (int k = from; k <= to; ++k) items.push_back(k);
    return items;
}

TEST(BootstrapSplits, EqualOrOppositeRowsCountWhateverTheirRow) {
    const int n = 7;  // rows 1..4
    const JoinTable standard = table_of(n, {{1, 2}, {1, 2, 3}, {5, 6}, {4, 5, 6}});
    struct Case {
        const char* what;
        std::vector<std::vector<int>> sample;
        std::vector<int> expected;  // boot_totals 0..n
    };
    const std::vector<Case> cases = {
        {"the same tree", {{1, 2}, {1, 2, 3}, {5, 6}, {4, 5, 6}}, {0, 1, 1, 1, 1, 0, 0, 0}},
        {"the same splits in other rows", {{5, 6}, {4, 5, 6}, {1, 2}, {1, 2, 3}}, {0, 1, 1, 1, 1, 0, 0, 0}},
        {"the other sides of the splits",
         {{3, 4, 5, 6, 7}, {4, 5, 6, 7}, {1, 2, 3, 4, 7}, {1, 2, 3, 7}},
         {0, 1, 1, 1, 1, 0, 0, 0}},
        {"overlapping groups are no match", {{2, 3}, {1, 3}, {6, 7}, {5, 6, 7}}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"one item more is no match", {{1, 2, 4}, {1, 2, 3, 4}, {5, 6, 7}, {1, 2, 3}}, {0, 0, 1, 0, 0, 0, 0, 0}},
        {"a row seen twice counts twice", {{1, 2}, {3, 4, 5, 6, 7}, {}, {}}, {0, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> totals(n + 1, 0);
        count_split_matches(standard, table_of(n, c.sample), totals);
        EXPECT_EQ(totals, c.expected);
    }
}

TEST(BootstrapSplits, OppositeSidesMatchAtEveryWordBoundary) {
    // The split {2, 3} against its other side, and against the other side
    // with the highest item left out, for sizes around 64-bit words.
    for (int n : {5, 62, 63, 64, 65, 127, 128, 129, 200}) {
        SCOPED_TRACE(n);
        const JoinTable standard = table_of(n, {{2, 3}});
        std::vector<int> other = {1};
        for (int k = 4; k <= n; ++k) other.push_back(k);
        std::vector<int> totals(n + 1, 0);
        count_split_matches(standard, table_of(n, {other}), totals);
        EXPECT_EQ(totals[1], 1);
        other.pop_back();
        count_split_matches(standard, table_of(n, {other}), totals);
        EXPECT_EQ(totals[1], 1);
        count_split_matches(standard, table_of(n, {range_of(2, n)}), totals);  // only item 1 apart
        EXPECT_EQ(totals[1], 1);
        count_split_matches(table_of(n, {range_of(2, n)}), table_of(n, {{1}}), totals);
        EXPECT_EQ(totals[1], 2);
    }
}

TEST(BootstrapSplits, DiagramShowsEachRowItsCountAndTheFinalGroups) {
    const JoinTable standard = table_of(6, {{1, 2}, {5, 6}, {1, 2, 3}}, "111233");
    std::string text;
    TreeSink report(text);
    write_bootstrap_diagram(standard, std::vector<int>{0, 100, 0, 7, 0, 0, 0}, report);
    EXPECT_EQ(text,
              "\n"
              " \n..****    100"
              " \n****.."
              " \n...***      7"
              " \n111233\n");
}

TEST(BootstrapSplits, FourItemsGiveOneDiagramRow) {
    const JoinTable standard = table_of(4, {{3, 4}}, "1122");
    std::string text;
    TreeSink report(text);
    write_bootstrap_diagram(standard, std::vector<int>{0, 12, 0, 0, 0}, report);
    EXPECT_EQ(text, "\n \n**..     12 \n1122\n");
}

}  // namespace
}  // namespace veralin
