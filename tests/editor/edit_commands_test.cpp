// Edit menu commands on the store and the displays' selections.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "editor/edit_commands.h"
#include "command_fixtures.h"

namespace veralin {
namespace {

using namespace command_test;
using Kind = DisplayAction::Kind;
using Names = std::vector<std::string>;

// Runs the edit commands on small stores held in memory and compares the store, the cut buffer,
// the message text and the display actions afterwards. A command changes the store itself but
// returns what the displays should do as an ordered list, which the tests compare item by item.
// Cutting moves sequences from the store into a CutBuffer and pasting empties it again, so a paste
// test has to cut first with the same buffer. ScopedCapture collects the messages and gives the
// answer to yes/no questions; its text is cleared between two commands to look at the second
// alone.
const std::vector<std::string> FIVE = {"AC", "DE", "FG", "HI", "KL"};

TEST(CutPaste, CuttingRowsTwoAndFourOfFive) {
    Alignment store = make_store(FIVE);
    CutBuffer cut;
    ScopedCapture messages;
    // The rows are 0-based rows of the display while the names count from 1, so rows 1 and 3 are
    // s2 and s4.
    EditResult r = cut_sequences(store, cut, rows_of(store, MULTIPLE, {1, 3}));

    EXPECT_TRUE(r.done);
    EXPECT_EQ(names(store), (Names{"s1", "s3", "s5"}));
    EXPECT_EQ(texts(store), (Names{"AC", "FG", "KL"}));
    EXPECT_EQ(store.nseqs, 3);
    // The buffer holds the cut sequences in reverse store order, s4 before s2. Pasting has to undo
    // this, since the paste test expects s2 above s4 again.
    ASSERT_EQ(cut.cut_count(), 2);
    EXPECT_EQ(cut.entries[0].name, "s4");  // bottom
    EXPECT_EQ(cut.entries[1].name, "s2");  // top: the uppermost cut sequence
    EXPECT_EQ(cut.entries[1].length, 2);
    // The end mark travels with the entry, after the two residues that length counts.
    EXPECT_EQ(cut.entries[1].residues.back(), END_MARK);
    // The refresh resets the scroll (3 rows fit), row 2 (the former s3) is
    // selected again and the display is marked modified.
    EXPECT_EQ(r.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 2, true),
                                                     act(Kind::select_rows, MULTIPLE, 1, 1),
                                                     act(Kind::set_modified, MULTIPLE)}));
    EXPECT_EQ(messages.text, "Cut 2 sequences.\n");
    // After the cut the order runs 0 to 3, one entry more than the sequences left, so nothing
    // refers to the old numbers 4 and 5.
    EXPECT_EQ(store.output_order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(CutPaste, PastingAfterARowKeepsTheCutOrder) {
    struct Case {
        int after_row;  // 0-based row of the three left
        Names expected;
    };
    // With s1, s3 and s5 left, pasting after row 0 puts s2 and s4 between s1 and s3; after row 2
    // they go to the end.
    const Case cases[] = {
        {0, {"s1", "s2", "s4", "s3", "s5"}},  // after row 1
        {2, {"s1", "s3", "s5", "s2", "s4"}},  // after the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after_row);
        Alignment store = make_store(FIVE);
        CutBuffer cut;
        ScopedCapture messages;
        cut_sequences(store, cut, rows_of(store, MULTIPLE, {1, 3}));
        messages.text.clear();
        EditResult r = paste_sequences(store, cut, rows_of(store, MULTIPLE, {c.after_row}));
        EXPECT_TRUE(r.done);
        EXPECT_EQ(names(store), c.expected);
        // The digit in the name leads back to the original text: s4 gives index 3 and FIVE[3] is
        // HI. A name moved without its residues fails here wherever it lands.
        for (int s = 1; s <= 5; ++s)  // every sequence keeps its residues
            EXPECT_EQ(row_text(store, s), FIVE[std::stoi(store.seq_names[s].substr(1)) - 1]);
        // Pasting uses the buffer up, so the same sequences can't be pasted a second time without
        // another cut.
        EXPECT_EQ(cut.cut_count(), 0);
        EXPECT_FALSE(store.store_empty);
        // Unlike after a cut, the refresh covers all five rows with the scroll flag off, and no
        // row is selected.
        EXPECT_EQ(r.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 4, false),
                                                         act(Kind::set_modified, MULTIPLE)}));
        EXPECT_EQ(messages.text, "Pasted 2 sequences.\n");
    }
}

TEST(CutPaste, MovingSequencesIntoAnEmptyProfile2) {
    // The second argument is the number of leading sequences that form profile 1. Here it takes
    // all three, which leaves profile 2 without rows.
    Alignment store = make_profiles({"AC", "DE", "FG"}, 3);
    CutBuffer cut;
    ScopedCapture messages;
    EditResult c = cut_sequences(store, cut, rows_of(store, PROFILE1, {0, 1}));
    // Cutting from profile 1 has to lower this count as well as nseqs, because it marks where
    // profile 2 begins.
    EXPECT_EQ(store.profile1_nseqs, 1);
    EXPECT_FALSE(store.profile1_empty);
    EXPECT_EQ(c.actions.front(), act(Kind::refresh, PROFILE1, 0, 0, true));
    EXPECT_EQ(c.actions.size(), 3u);  // profile 2 not loaded: not refreshed

    // Profile 2 shows no rows: the paste goes to its start.
    EditResult p = paste_sequences(store, cut, rows_of(store, PROFILE2, {}));
    EXPECT_TRUE(p.done);
    EXPECT_EQ(names(store), (Names{"s3", "s1", "s2"}));
    EXPECT_EQ(texts(store), (Names{"FG", "AC", "DE"}));
    // The count stays at 1, so s1 and s2, pasted behind s3, now belong to profile 2. Raising it
    // would give them back to profile 1.
    EXPECT_EQ(store.profile1_nseqs, 1);
    EXPECT_EQ(store.nseqs, 3);
    EXPECT_FALSE(store.profile2_empty);
    // The rows of a refresh count through the whole store: profile 2 starts after the one sequence
    // of profile 1, hence 1 to 2.
    EXPECT_EQ(p.actions, (std::vector<DisplayAction>{act(Kind::refresh, PROFILE2, 1, 2, false),
                                                     act(Kind::set_modified, PROFILE2)}));
}

TEST(CutPaste, PastingIntoProfile1MovesProfile2Down) {
    // Profile 1 a, b, c; profile 2 d, e.  d goes after c: profile 2 keeps e.
    Alignment store = make_profiles({"AA", "CC", "DD", "EE", "FF"}, 3);
    CutBuffer cut;
    ScopedCapture messages;
    // The selected row counts from the top of its own display: row 0 of profile 2 is s4, the
    // fourth sequence of the store.
    cut_sequences(store, cut, rows_of(store, PROFILE2, {0}));
    EXPECT_EQ(names(store), (Names{"s1", "s2", "s3", "s5"}));
    EditResult p = paste_sequences(store, cut, rows_of(store, PROFILE1, {2}));
    EXPECT_EQ(names(store), (Names{"s1", "s2", "s3", "s4", "s5"}));
    EXPECT_EQ(texts(store), (Names{"AA", "CC", "DD", "EE", "FF"}));
    // Here the count does grow, from 3 to 4, because the paste went into profile 1. The names
    // alone can't show this, as they read the same as before the cut.
    EXPECT_EQ(store.profile1_nseqs, 4);
    // Profile 2 is refreshed too although its content is unchanged: s5 now sits at row 4 of the
    // store. Only profile 1 is marked modified.
    EXPECT_EQ(p.actions, (std::vector<DisplayAction>{act(Kind::refresh, PROFILE1, 0, 3, false),
                                                     act(Kind::refresh, PROFILE2, 4, 4, false),
                                                     act(Kind::set_modified, PROFILE1)}));
}

TEST(CutPaste, CuttingAWholeProfileSetsItsEmptyFlags) {
    struct Case {
        int display;
        std::vector<int> rows;
        bool store_empty, profile1_empty, profile2_empty;
        int nseqs;
    };
    // Each case empties one profile of two sequences. The other profile keeps its two, so
    // store_empty stays false and just the flag of the cut profile is set.
    const Case cases[] = {
        {PROFILE2, {0, 1}, false, false, true, 2},
        {PROFILE1, {0, 1}, false, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        Alignment store = make_profiles({"AA", "CC", "DD", "EE"}, 2);
        CutBuffer cut;
        ScopedCapture messages;
        EditResult r = cut_sequences(store, cut, rows_of(store, c.display, c.rows));
        EXPECT_EQ(store.nseqs, c.nseqs);
        EXPECT_EQ(store.store_empty, c.store_empty);
        EXPECT_EQ(store.profile1_empty, c.profile1_empty);
        EXPECT_EQ(store.profile2_empty, c.profile2_empty);
        for (const DisplayAction& a : r.actions) EXPECT_NE(a.kind, Kind::select_rows);  // no rows left
    }
    // Every sequence cut, then pasted back: the store is usable again.
    Alignment store = make_store({"AC", "DE"});
    CutBuffer cut;
    ScopedCapture messages;
    cut_sequences(store, cut, rows_of(store, MULTIPLE, {0, 1}));
    EXPECT_TRUE(store.store_empty);
    // No row is selected, yet the paste goes through because the store is empty. With sequences
    // still in the store the same call is refused, as PreconditionsLeaveEverythingUnchanged shows.
    paste_sequences(store, cut, rows_of(store, MULTIPLE, {}));
    EXPECT_FALSE(store.store_empty);
    EXPECT_EQ(names(store), (Names{"s1", "s2"}));
}

TEST(CutPaste, SecondCutAnsweredNoKeepsTheFirstBuffer) {
    Alignment store = make_store(FIVE);
    CutBuffer cut;
    ScopedCapture messages;
    cut_sequences(store, cut, rows_of(store, MULTIPLE, {1, 3}));
    messages.text.clear();
    messages.answer = 'n';
    // The buffer still holds s2 and s4, so a second cut has to ask before replacing them. The
    // question comes before any change, which is why a No leaves both the store and the buffer as
    // they were.
    EditResult r = cut_sequences(store, cut, rows_of(store, MULTIPLE, {0}));
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.actions.empty());
    EXPECT_EQ(messages.text, "The previously cut sequences will be lost.\nDo you want to continue?");
    EXPECT_EQ(names(store), (Names{"s1", "s3", "s5"}));
    ASSERT_EQ(cut.cut_count(), 2);
    EXPECT_EQ(cut.entries[1].name, "s2");

    messages.answer = 'y';
    cut_sequences(store, cut, rows_of(store, MULTIPLE, {0}));
    // A Yes replaces the buffer instead of adding to it: one entry, not three.
    ASSERT_EQ(cut.cut_count(), 1);
    EXPECT_EQ(cut.entries[0].name, "s1");
}

TEST(EditCommands, PreconditionsLeaveEverythingUnchanged) {
    struct Case {
        const char* what;
        bool empty_store;
        std::vector<int> selected;
        // One pointer type serves all the commands. Those with other parameters are wrapped in
        // lambdas without captures, which convert to a plain function pointer.
        EditResult (*run)(Alignment&, CutBuffer&, const DisplayRows&);
        const char* message;
    };
    const Case cases[] = {
        {"cut, no sequences", true, {}, cut_sequences, "No file loaded.\n"},
        {"cut, no selection", false, {}, cut_sequences, "Select sequences to be cut by clicking on the names.\n"},
        {"paste, empty buffer", false, {0}, paste_sequences,
         "No sequences available for pasting.\n Cut selected sequences first.\n"},
        {"gaps, no sequences", true, {},
         [](Alignment& s, CutBuffer&, const DisplayRows& d) { return remove_all_gaps(s, d); }, "No file loaded.\n"},
        {"gaps, no selection", false, {},
         [](Alignment& s, CutBuffer&, const DisplayRows& d) { return remove_all_gaps(s, d); },
         "Select sequences by clicking on the names.\n"},
        {"columns, no sequences", true, {},
         [](Alignment& s, CutBuffer&, const DisplayRows&) { return remove_gap_only_columns(s, false); },
         "No file loaded.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alignment store = c.empty_store ? make_store({}) : make_store({"A-C", "D-E"});
        CutBuffer cut;
        ScopedCapture messages;
        EditResult r = c.run(store, cut, rows_of(store, MULTIPLE, c.selected));
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.actions.empty());
        EXPECT_EQ(messages.text, c.message);
        if (!c.empty_store) {
            EXPECT_EQ(texts(store), (Names{"A-C", "D-E"}));
        }
    }
    // Paste with sequences in the buffer but no row chosen.
    Alignment store = make_store(FIVE);
    CutBuffer cut;
    ScopedCapture messages;
    // Row 4 is s5, so four sequences stay in the store. That makes the missing row the reason for
    // the refusal, not an empty store or buffer.
    cut_sequences(store, cut, rows_of(store, MULTIPLE, {4}));
    messages.text.clear();
    EditResult r = paste_sequences(store, cut, rows_of(store, MULTIPLE, {}));
    EXPECT_FALSE(r.done);
    EXPECT_EQ(messages.text,
              "Select a sequence by clicking on the name.\n Cut sequences will be pasted after this one.\n");
    // A refused paste must not use up the buffer, or the cut sequence would be lost.
    EXPECT_EQ(cut.cut_count(), 1);
    EXPECT_EQ(store.nseqs, 4);
}

TEST(GapRemoval, RemoveAllGapsFromSelectedSequences) {
    // The rows cover both gap characters in one sequence, a sequence of nothing but gaps, and a
    // third that is not selected and must keep its gaps.
    Alignment store = make_store({"A-C.D", "----", "E.-F"});
    ScopedCapture messages;
    EditResult r = remove_all_gaps(store, rows_of(store, MULTIPLE, {0, 1}));
    EXPECT_TRUE(r.done);
    // Question and result stand in one string because the capture appends every message, and the
    // question has no line break.
    EXPECT_EQ(messages.text, "Remove gaps from selected sequences ?Gaps in selected sequences removed.\n");
    EXPECT_EQ(texts(store), (Names{"ACD", "", "E.-F"}));
    // Sequences are numbered from 1, so index 2 is the row of four gaps. It stays in the store
    // with length 0.
    EXPECT_EQ(store.seq_lengths[2], 0);
    // Residues also start at index 1, so the end mark has to follow the new length: index 1 for
    // the empty sequence, index 4 for ACD.
    EXPECT_EQ(store.seq_residues[2][1], END_MARK);
    EXPECT_EQ(store.seq_residues[1][4], END_MARK);
    EXPECT_EQ(r.actions, (std::vector<DisplayAction>{act(Kind::refresh, MULTIPLE, 0, 2, false),
                                                     act(Kind::set_modified, MULTIPLE)}));
    // A No changes nothing.
    messages.answer = 'n';
    EXPECT_FALSE(remove_all_gaps(store, rows_of(store, MULTIPLE, {2})).done);
    EXPECT_EQ(row_text(store, 3), "E.-F");
}

TEST(GapRemoval, GapOnlyColumns) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<std::string> expected;
    };
    // In the row pair "A--" and "A-", column 2 is a gap in both and goes. Column 3 stays, because
    // the second sequence has already ended there and a missing position doesn't count as a gap.
    const Case cases[] = {
        {"both gap codes count", {"A-.C", "D.-E"}, {"AC", "DE"}},
        {"a residue keeps the column", {"A-C", "D-E", "FGH"}, {"A-C", "D-E", "FGH"}},
        {"a shorter sequence has no gap there", {"A--", "A-"}, {"A-", "A"}},
        {"leading and trailing columns", {"-AC-", ".DE-"}, {"AC", "DE"}},
        {"all gaps", {"--", ".."}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Alignment store = make_store(c.rows);
        // The return value is the number of columns removed, read here from the first row: "A-.C"
        // shrinks from 4 to 2, so 2. This needs a first row that reaches every removed column, as
        // it does in all the cases.
        EXPECT_EQ(remove_gap_columns(store, 1, store.nseqs),
                  static_cast<int>(c.rows[0].size() - c.expected[0].size()));
        EXPECT_EQ(texts(store), c.expected);
        for (int s = 1; s <= store.nseqs; ++s) EXPECT_EQ(store.seq_residues[s][store.seq_lengths[s] + 1], END_MARK);
    }
}

TEST(GapRemoval, GapOnlyColumnsPerProfile) {
    // Column 2 is a gap in all of profile 1 but not in profile 2; column 4 is
    // a gap in all of profile 2 but not in profile 1.
    Alignment store = make_profiles({"A-CD", "E-FG", "HIK-", "LMN."}, 2);
    store.gap_mask1_kind = 2;
    // One mask character per column, each naming its own column, so the result shows which one was
    // dropped and not just that the mask got shorter.
    store.gap_mask1 = {'1', '2', '3', '4'};
    ScopedCapture messages;
    // With true each profile is judged by itself: profile 1 loses column 2 and profile 2 loses
    // column 4, so the columns of the two may shift against each other.
    EditResult r = remove_gap_only_columns(store, true);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(texts(store), (Names{"ACD", "EFG", "HIK", "LMN"}));
    EXPECT_EQ(store.gap_mask1, (GapMask{'1', '3', '4'}));  // the mask stays in step with its profile
    EXPECT_EQ(r.actions, (std::vector<DisplayAction>{act(Kind::refresh, PROFILE1, 0, 1, false),
                                                     act(Kind::refresh, PROFILE2, 2, 3, false)}));
    EXPECT_EQ(messages.text, "Remove positions that contain gaps in all sequences ?Gap positions removed.\n");

    // In multiple mode the same store loses no column.
    Alignment whole = make_store({"A-CD", "E-FG", "HIK-", "LMN."});
    remove_gap_only_columns(whole, false);
    EXPECT_EQ(texts(whole), (Names{"A-CD", "E-FG", "HIK-", "LMN."}));
}

TEST(Profiles, AddProfile2ToProfile1) {
    Alignment store = make_profiles({"AA", "CC", "DD", "EE", "FF", "GG", "HH"}, 3);
    ScopedCapture messages;
    EditResult r = add_profile2_to_profile1(store);
    EXPECT_TRUE(r.done);
    // The profiles lie one behind the other in the store, so raising the count from 3 to 7 hands
    // the last four sequences to profile 1.
    EXPECT_EQ(store.profile1_nseqs, 7);
    EXPECT_TRUE(store.profile2_empty);
    EXPECT_FALSE(store.profile1_empty);
    EXPECT_EQ(r.reading_profile, 1);
    // The range 7 to 6 ends before it starts, which is how an empty display is refreshed.
    EXPECT_EQ(r.actions, (std::vector<DisplayAction>{act(Kind::refresh, PROFILE1, 0, 6, false),
                                                     act(Kind::refresh, PROFILE2, 7, 6, false),
                                                     act(Kind::make_current, PROFILE1)}));
    EXPECT_EQ(messages.text, "Added Profile 2 to Profile 1.\n");

    messages.text.clear();
    // The first call set profile2_empty, so a repeat is refused and the count stays at 7.
    EXPECT_FALSE(add_profile2_to_profile1(store).done);
    EXPECT_EQ(messages.text, "ERROR: Profile 2 not loaded");
    EXPECT_EQ(store.profile1_nseqs, 7);
}

TEST(Selection, SelectAndClearCommands) {
    Alignment store = make_profiles({"AA", "CC", "DD"}, 3);
    EXPECT_EQ(select_display_rows(store, PROFILE1).actions,
              (std::vector<DisplayAction>{act(Kind::select_all, PROFILE1), act(Kind::make_current, PROFILE1)}));
    EXPECT_TRUE(select_display_rows(store, PROFILE2).actions.empty());  // profile 2 has no rows
    // In profile mode both profiles are cleared, profile 2 first. The comparison depends on that
    // order.
    EXPECT_EQ(clear_sequence_selection(true).actions,
              (std::vector<DisplayAction>{act(Kind::clear_rows, PROFILE2), act(Kind::clear_rows, PROFILE1)}));
    EXPECT_EQ(clear_sequence_selection(false).actions, (std::vector<DisplayAction>{act(Kind::clear_rows, MULTIPLE)}));
    EXPECT_EQ(clear_range_selection(true).actions,
              (std::vector<DisplayAction>{act(Kind::clear_range, PROFILE2), act(Kind::clear_range, PROFILE1)}));
    EXPECT_EQ(clear_range_selection(false).actions, (std::vector<DisplayAction>{act(Kind::clear_range, MULTIPLE)}));
}

}  // namespace
}  // namespace veralin
