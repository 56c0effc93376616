// The plain code behind the parameter dialogs and the help windows: range
// checks and texts of the numeric fields, popups and check boxes, the matrix
// and penalty file requests, the tree dialogs' names and runs, and the help
// window text.
#include "editor/parameter_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "operations/parameter_file.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using namespace veralin::testing;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Numeric fields
// ---------------------------------------------------------------------------

struct FieldCase {
    // Also becomes the name of the test case, so two rows must still differ after their
    // punctuation and blanks are replaced by underscores.
    const char* what;
    NumericField field;
    const char* typed;
    // The expected return value of apply_numeric_field: true when the typed text was taken as a
    // value in range.
    bool stored;
    const char* shown;  ///< the field's text for the parameter afterwards
};

// GoogleTest finds this overload by argument lookup and prints the description in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.what; }

class NumericFields : public ::testing::TestWithParam<FieldCase> {};

// Each case starts from fresh Parameters, so after a refused entry the text shown is the default.
// For k-tuple, typing "3" returns false and the field goes back to "1".
TEST_P(NumericFields, StoreOnlyValuesInRange) {
    const FieldCase& c = GetParam();
    Parameters params;
    EXPECT_EQ(apply_numeric_field(params, c.field, c.typed), c.stored);
    EXPECT_EQ(numeric_field_text(params, c.field), c.shown);
}

// The rows sit on or near the limits of the ranges. Text without a leading number reads as 0, and
// the range then decides: "two" is refused for k-tuple, which starts at 1, while "abc" is stored
// as 0 for maxdiv. Reading stops at the first character that does not fit, so "12abc" gives 12,
// "0x20" gives 0 and "2.9" in an integer field gives 2. Values too large for the type must be
// refused, not wrapped into the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericFields,
    ::testing::Values(
        FieldCase{"k-tuple 3 is refused", NumericField::ktuple, "3", false, "1"},
        FieldCase{"k-tuple 2 is accepted", NumericField::ktuple, "2", true, "2"},
        FieldCase{"k-tuple text counts as 0, out of range", NumericField::ktuple, "two", false, "1"},
        FieldCase{"line width 0 is refused", NumericField::outlen, "0", false, "50"},
        FieldCase{"line width 1 is accepted", NumericField::outlen, "1", true, "1"},
        FieldCase{"line width 1000 is accepted", NumericField::outlen, "1000", true, "1000"},
        FieldCase{"line width 1001 is refused", NumericField::outlen, "1001", false, "50"},
        FieldCase{"text counts as 0 where 0 is in range", NumericField::maxdiv, "abc", true, "0"},
        FieldCase{"empty text counts as 0", NumericField::gapdist, "", true, "0"},
        FieldCase{"a leading number is taken", NumericField::maxdiv, "12abc", true, "12"},
        FieldCase{"leading blanks are skipped", NumericField::gapdist, "  7", true, "7"},
        FieldCase{"a negative number is refused", NumericField::gapdist, "-1", false, "8"},
        FieldCase{"minus zero is zero", NumericField::gapopen, "-0", true, "0.00"},
        FieldCase{"an integer field takes the integer part", NumericField::window, "2.9", true, "2"},
        FieldCase{"hexadecimal is not a decimal number", NumericField::maxdiv, "0x20", true, "0"},
        FieldCase{"a huge integer is refused", NumericField::pairgap, "99999999999999999999999", false, "3"},
        FieldCase{"a real value is shown with two decimals", NumericField::gapopen, "2.5", true, "2.50"},
        FieldCase{"a real with an exponent", NumericField::pwgapopen, "1e2", true, "100.00"},
        FieldCase{"a real above 100 is refused", NumericField::gapext, "100.5", false, "0.05"},
        FieldCase{"a real starting with a point", NumericField::pwgapext, ".25", true, "0.25"},
        FieldCase{"nan is not a number", NumericField::gapopen, "nan", true, "0.00"},
        FieldCase{"inf is not a number", NumericField::pwgapext, "inf", true, "0.00"},
        FieldCase{"a huge real is refused", NumericField::gapopen, "1e999", false, "1.00"},
        FieldCase{"seed 1001 is refused", NumericField::seed, "1001", false, " 111"},
        FieldCase{"seed 1000 is accepted", NumericField::seed, "1000", true, "1000"},
        FieldCase{"bootstrap trials 0 are refused", NumericField::bootstrap, "0", false, " 1000"},
        FieldCase{"bootstrap trials 10000 are accepted", NumericField::bootstrap, "10000", true, "10000"},
        FieldCase{"log group size 999 is accepted", NumericField::log_min_sequences, "999", true, "999"},
        FieldCase{"fast gap penalty 500 is accepted", NumericField::pairgap, "500", true, "500"},
        FieldCase{"top diagonals 51 are refused", NumericField::topdiags, "51", false, "5"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, and they must be
        // unique. "k-tuple 3 is refused" becomes "k_tuple_3_is_refused".
        std::string name;
        // The cast is needed because isalnum is undefined for a negative char value.
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(NumericFieldTexts, ShowTheDefaultsInTheirFormats) {
    const Parameters params;
    // Real values have two decimals. The seed and the bootstrap count are padded on the left, to
    // four places (" 111") and five places (" 1000"), so the leading blank is part of the expected
    // text.
    const std::pair<NumericField, const char*> cases[] = {
        {NumericField::pwgapopen, "1.00"}, {NumericField::pwgapext, "0.10"}, {NumericField::gapext, "0.05"},
        {NumericField::pairgap, "3"},      {NumericField::maxdiv, "40"},     {NumericField::gapdist, "8"},
        {NumericField::log_min_sequences, "0"}, {NumericField::seed, " 111"}, {NumericField::bootstrap, " 1000"},
    };
    for (const auto& [field, text] : cases) EXPECT_EQ(numeric_field_text(params, field), text) << text;
}

// Each field writes its own parameter and nothing else.
TEST(NumericFieldTexts, EachFieldWritesItsOwnParameter) {
    // The three values differ from one another, so a value that lands in a neighbouring parameter,
    // such as gapopen in place of pwgapopen, shows up. The last two checks expect window and
    // gapext to keep their defaults.
    Parameters params;
    ASSERT_TRUE(apply_numeric_field(params, NumericField::gapopen, "7"));
    ASSERT_TRUE(apply_numeric_field(params, NumericField::pwgapopen, "9"));
    ASSERT_TRUE(apply_numeric_field(params, NumericField::topdiags, "11"));
    EXPECT_EQ(params.gapopen, 7.0);
    EXPECT_EQ(params.pwgapopen, 9.0);
    EXPECT_EQ(params.topdiags, 11);
    EXPECT_EQ(params.window, 5);
    EXPECT_EQ(params.gapext, 0.05);
}

// ---------------------------------------------------------------------------
// Popups and check boxes
// ---------------------------------------------------------------------------

TEST(Popups, ItemOneMeansWhatEachPopupSays) {
    // One Parameters object is carried through all the calls. The item number is not the stored
    // value: item 1 of bootlabels stores 2, and output_case needs item 2 to turn upper case on.
    Parameters p;
    apply_popup(p, DialogPopup::pairwise_alignments, 1);
    EXPECT_TRUE(p.quicktree);
    apply_popup(p, DialogPopup::end_gap_separation, 1);
    EXPECT_TRUE(p.endgaps);
    apply_popup(p, DialogPopup::output_case, 2);
    EXPECT_TRUE(p.output_upper);
    apply_popup(p, DialogPopup::outorder, 1);
    EXPECT_EQ(p.outorder, OutputOrder::input);
    apply_popup(p, DialogPopup::bootlabels, 1);
    EXPECT_EQ(p.bootlabels, 2);
    apply_popup(p, DialogPopup::use_mask2, 2);
    EXPECT_FALSE(p.use_mask2);
    // Switching the second mask off must leave the first one at its default, which is on.
    EXPECT_TRUE(p.use_mask1);
    apply_popup(p, DialogPopup::parameter_output, 1);
    EXPECT_TRUE(p.parameter_output);
}

TEST(Popups, ShowTheItemTheyLastSetAndIgnoreOtherItems) {
    const DialogPopup all[] = {DialogPopup::pairwise_alignments, DialogPopup::negative,
                               DialogPopup::end_gap_separation,  DialogPopup::use_mask1,
                               DialogPopup::use_mask2,           DialogPopup::output_case,
                               DialogPopup::seqnos,              DialogPopup::outorder,
                               DialogPopup::parameter_output,    DialogPopup::bootlabels};
    for (DialogPopup popup : all) {
        const char* label = dialog_popup_info(popup).label;
        // Going back to item 1 at the end repeats the first round; each round starts from new
        // Parameters, so the result must not depend on an earlier one.
        for (int item : {1, 2, 1}) {
            Parameters p;
            // 3 - item is the other of the two items: 2 for 1, and 1 for 2. Setting it first makes
            // the next call a real change whatever the popup's default is, so that call must
            // return true.
            apply_popup(p, popup, 3 - item);
            EXPECT_TRUE(apply_popup(p, popup, item)) << label << " " << item;
            EXPECT_EQ(popup_item(p, popup), item) << label;
            // The return value tells whether the parameter changed, so choosing the item that is
            // already set gives false.
            EXPECT_FALSE(apply_popup(p, popup, item)) << label << ": no change the second time";
            // 0 and 3 lie just outside the two valid items; both must be refused and leave the
            // current item in place.
            for (int bad : {0, 3}) {
                EXPECT_FALSE(apply_popup(p, popup, bad));
                EXPECT_EQ(popup_item(p, popup), item) << label << " " << bad;
            }
        }
    }
}

TEST(CheckBoxes, EachSetsItsOwnFlag) {
    struct Case {
        DialogCheck check;
        // A pointer to member, so that one loop can read the flag of each box from any Parameters
        // object.
        bool Parameters::*flag;
    };
    const Case cases[] = {
        {DialogCheck::veralin_format, &Parameters::output_veralin}, {DialogCheck::pir_format, &Parameters::output_pir},
        {DialogCheck::gcg_format, &Parameters::output_gcg},         {DialogCheck::phylip_format, &Parameters::output_phylip},
        {DialogCheck::gde_format, &Parameters::output_gde},         {DialogCheck::tree_nj, &Parameters::output_tree_nj},
        {DialogCheck::tree_phylip, &Parameters::output_tree_phylip}, {DialogCheck::tree_dist, &Parameters::output_tree_dist},
    };
    for (const Case& c : cases) {
        // Both states are tried, because one of them equals the flag's default and would pass even
        // if apply_check did nothing.
        for (bool checked : {true, false}) {
            Parameters p;
            // A copy taken before the change, against which the flags of the other boxes are
            // compared.
            const Parameters before = p;
            apply_check(p, c.check, checked);
            EXPECT_EQ(p.*c.flag, checked) << dialog_check_label(c.check);
            EXPECT_EQ(check_state(p, c.check), checked);
            for (const Case& other : cases) {
                // The box's own flag is meant to change, so it is left out of the comparison.
                if (other.flag != c.flag) {
                    EXPECT_EQ(p.*other.flag, before.*other.flag) << dialog_check_label(other.check);
                }
            }
        }
    }
}

TEST(CheckBoxes, GapPenaltyMaskOutputMode) {
    // The box stands for a mode with more than two values. Ticking stores 1 and unticking stores
    // 3, not the 0 it started from, so a tick followed by an untick does not bring back the first
    // mode. Mode 2 also shows as ticked.
    Parameters p;
    EXPECT_FALSE(check_state(p, DialogCheck::gap_mask_output));  // mode 0: structure
    apply_check(p, DialogCheck::gap_mask_output, true);
    EXPECT_EQ(p.mask_output_mode, 1);
    apply_check(p, DialogCheck::gap_mask_output, false);
    EXPECT_EQ(p.mask_output_mode, 3);
    p.mask_output_mode = 2;  // both
    EXPECT_TRUE(check_state(p, DialogCheck::gap_mask_output));
}

TEST(MenuItems, TheTwoSaveLogFileItemsStayInStep) {
    Parameters p;
    // Both menu items share the one save_log flag. Whichever is used, the returned marks give the
    // new state of both, so the caller can update the item that was not clicked.
    SaveLogMarks marks = set_save_log(p, true);  // the Trees menu's item
    EXPECT_TRUE(p.save_log);
    EXPECT_TRUE(marks.alignment_menu);
    EXPECT_TRUE(marks.trees_menu);
    marks = set_save_log(p, false);  // the Alignment menu's item
    EXPECT_FALSE(p.save_log);
    EXPECT_FALSE(marks.alignment_menu);
    EXPECT_FALSE(marks.trees_menu);
}

TEST(MenuItems, ExcludePositionsWithGapsSetsTossgaps) {
    Parameters p;
    set_tossgaps(p, true);
    EXPECT_TRUE(p.tossgaps);
    set_tossgaps(p, false);
    EXPECT_FALSE(p.tossgaps);
}

// ---------------------------------------------------------------------------
// Matrix choice and loading, the penalty file
// ---------------------------------------------------------------------------

// A file request that records how often it was asked and answers `answer`.
struct Request {
    // Left empty, it stands for a request the user cancelled.
    std::optional<std::string> answer;
    // Lets a test tell a matrix or file that was remembered from one that was asked for again.
    int asked = 0;
    FileRequest function() {
        // The lambda holds a pointer to this Request, so the Request must outlive the callback and
        // stay where it is. In return, every callback made from it counts in the same place.
        return [this] {
            ++asked;
            return answer;
        };
    }
};

// Runs each test once for the pairwise and once for the multiple matrix. The helpers pick the
// matching members from GetParam(), so the test bodies hold for either one.
class MatrixDialog : public ::testing::TestWithParam<DialogMatrix> {
protected:
    // The choice in the parameters holds the kind and name of the matrix in use; the slot below
    // holds the loaded matrix itself. The two must agree after each operation.
    MatrixChoice& choice() { return GetParam() == DialogMatrix::pairwise ? state.params.pwmatrix : state.params.matrix; }
    MatrixSlot& slot() {
        return state.matrices[GetParam() == DialogMatrix::pairwise ? MatrixSlotId::pairwise : MatrixSlotId::multiple];
    }
    // The slot that is not under test, used to see that loading one matrix leaves the other alone.
    MatrixSlot& other_slot() {
        return state.matrices[GetParam() == DialogMatrix::pairwise ? MatrixSlotId::multiple : MatrixSlotId::pairwise];
    }
    ProcessState state;
    TempDir dir;
    const std::string blosum = source_dir() + "/data/matrices/blosum62";
};

TEST_P(MatrixDialog, UserDefinedWithoutAMatrixAsksAndCancelLeavesIdentity) {
    ScopedCapture capture;
    // A Request without an answer acts as a cancelled file dialog.
    Request cancel;
    // Item 1 is the identity matrix and item 2 the user's own. The return value is the item now in
    // force, so a cancelled request for 2 gives 1.
    EXPECT_EQ(choose_matrix(state, GetParam(), 2, cancel.function()), 1);
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_EQ(choice().kind, MatrixKind::identity);
    EXPECT_EQ(choice().name, "id");
    EXPECT_EQ(slot().kind, MatrixKind::identity);
    // Cancelling is not an error, so no message may appear.
    EXPECT_EQ(capture.text, "");
}

TEST_P(MatrixDialog, ALoadedMatrixComesBackWithoutAskingAgain) {
    Request file{blosum};
    EXPECT_EQ(choose_matrix(state, GetParam(), 2, file.function()), 2);
    EXPECT_EQ(file.asked, 1);
    EXPECT_EQ(choice().kind, MatrixKind::file);
    EXPECT_EQ(choice().name, blosum);
    // The label is kept apart from the choice, so that the dialog can go on naming the loaded file
    // while identity is in use.
    EXPECT_EQ(user_matrix_label(state.params, GetParam()), blosum);
    EXPECT_EQ(slot().kind, MatrixKind::file);
    ASSERT_TRUE(slot().matrix);
    EXPECT_EQ(other_slot().kind, MatrixKind::identity);

    // Going back to identity changes the choice and the slot but must keep the user's matrix, or
    // the next switch to item 2 would have to ask for the file again.
    EXPECT_EQ(choose_matrix(state, GetParam(), 1, file.function()), 1);
    EXPECT_EQ(choice().name, "id");
    EXPECT_EQ(slot().kind, MatrixKind::identity);
    EXPECT_EQ(user_matrix_label(state.params, GetParam()), blosum);

    EXPECT_EQ(choose_matrix(state, GetParam(), 2, file.function()), 2);
    // Still 1 after the second switch to item 2: the matrix came from memory, not from a new
    // request.
    EXPECT_EQ(file.asked, 1);
    EXPECT_EQ(choice().name, blosum);
    EXPECT_EQ(slot().kind, MatrixKind::file);
    EXPECT_EQ(matrix_item(state.params, GetParam()), 2);
}

TEST_P(MatrixDialog, AFileThatCannotBeReadChangesNothing) {
    // This file exists and can be opened, so it fails in parsing and not in the search for the
    // file.
    write_file(dir.file("not-a-matrix"), "$matrix\nthis is not a rule\n");
    struct Case {
        std::string file;
        std::string message;
    };
    // The second case names a directory. On Linux, fopen can open one for reading, so a successful
    // open alone does not prove that there is a matrix file; it must be reported like a missing
    // file.
    const Case cases[] = {
        {dir.file("missing"), "ERROR: Cannot find matrix file [" + dir.file("missing") + "]"},
        {dir.path(), "ERROR: Cannot find matrix file [" + dir.path() + "]"},
        {dir.file("not-a-matrix"), "ERROR: Wrong format in matrix rule file"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        Request file{c.file};
        EXPECT_FALSE(load_dialog_matrix(state, GetParam(), file.function()));
        // After the failed load no user matrix is remembered, so item 2 asks again, fails again
        // and falls back to item 1.
        EXPECT_EQ(choose_matrix(state, GetParam(), 2, file.function()), 1);
        // Both calls above report into the same capture, so just the start of the text is
        // compared.
        EXPECT_EQ(capture.text.substr(0, c.message.size()), c.message);
        EXPECT_EQ(choice().kind, MatrixKind::identity);
        EXPECT_EQ(user_matrix_label(state.params, GetParam()), "");
        EXPECT_FALSE(slot().matrix);
    }
}

TEST_P(MatrixDialog, ChangingTheAlphabetForgetsTheUserMatrices) {
    Request file{blosum};
    ASSERT_TRUE(load_dialog_matrix(state, GetParam(), file.function()));
    // The penalty settings are filled in by hand, and no file of this name is needed: the reset
    // has to switch the penalties off as well as drop the matrices.
    state.params.chargapfile = "pen";
    state.params.user_penalties = true;
    reset_dialog_matrices(state);
    EXPECT_EQ(choice().kind, MatrixKind::identity);
    EXPECT_EQ(user_matrix_label(state.params, GetParam()), "");
    EXPECT_EQ(slot().kind, MatrixKind::identity);
    EXPECT_FALSE(slot().matrix);
    EXPECT_FALSE(state.params.user_penalties);
    Request cancel;
    choose_matrix(state, GetParam(), 2, cancel.function());
    // Being asked again shows that the reset dropped the remembered matrix and did not merely
    // switch to identity.
    EXPECT_EQ(cancel.asked, 1);
}

INSTANTIATE_TEST_SUITE_P(BothSlots, MatrixDialog, ::testing::Values(DialogMatrix::pairwise, DialogMatrix::multiple),
                         [](const ::testing::TestParamInfo<DialogMatrix>& info) {
                             // Gives the instances readable names in the test report; without a
                             // generator GoogleTest would number them 0 and 1.
                             return info.param == DialogMatrix::pairwise ? "pairwise" : "multiple";
                         });

// The parameter file names the matrix loaded from the dialog.
TEST(MatrixDialogParameterFile, NamesTheLoadedMatrix) {
    ProcessState state;
    TempDir dir;
    const std::string blosum = source_dir() + "/data/matrices/blosum62";
    Request file{blosum};
    // Only the matrix for multiple alignment is loaded, so the pairwise line must still say "id".
    ASSERT_TRUE(load_dialog_matrix(state, DialogMatrix::multiple, file.function()));
    std::FILE* out = std::fopen(dir.file("seqs.par").c_str(), "w");
    ASSERT_NE(out, nullptr);
    write_parameter_lines(out, state.store, state.params);
    // The file must be closed before it is read back, since the lines may still be in the stdio
    // buffer.
    std::fclose(out);
    const std::string text = read_file(dir.file("seqs.par"));
    // The leading slash keeps this search from matching inside "/pwmatrix=", and the closing
    // blank, backslash and newline check that the name ends where it should.
    EXPECT_NE(text.find("/matrix=" + blosum + " \\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/pwmatrix=id \\\n"), std::string::npos) << text;
}

class PenaltyDialog : public ::testing::Test {
protected:
    // One file that loads and one that does not: a line holds a single residue letter and a
    // number, so the two letters of "AB" make the second file fail.
    void SetUp() override {
        write_file(good, "A 5\nC 3\n");
        write_file(bad, "AB 5\n");
    }
    // Must be declared before the two paths, because members are initialised in the order of
    // declaration and both paths are built from dir.
    TempDir dir;
    const std::string good = dir.file("good.pen");
    const std::string bad = dir.file("bad.pen");
    Parameters params;
};

TEST_F(PenaltyDialog, OnWithACancelledRequestStaysOff) {
    Request cancel;
    // Item 2 is on and item 1 off. The return value is the item the popup should show, so an On
    // that could not be carried out gives 1.
    EXPECT_EQ(set_user_penalties(params, 2, cancel.function()), 1);
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_FALSE(params.user_penalties);
    EXPECT_EQ(params.chargapfile, "");
}

TEST_F(PenaltyDialog, OnWithABadFileStaysOff) {
    ScopedCapture capture;
    Request file{bad};
    EXPECT_EQ(set_user_penalties(params, 2, file.function()), 1);
    // The message names the text that was refused, here the "AB" of the bad file.
    EXPECT_EQ(capture.text, "ERROR: Bad format in penalty file, AB");
    EXPECT_FALSE(params.user_penalties);
    // The name of a file that failed must not be kept, or a later On would take it as loaded and
    // not ask.
    EXPECT_EQ(params.chargapfile, "");
}

TEST_F(PenaltyDialog, OnWithAGoodFileSwitchesOnAndLaterOnDoesNotAsk) {
    Request file{good};
    EXPECT_EQ(set_user_penalties(params, 2, file.function()), 2);
    EXPECT_TRUE(params.user_penalties);
    EXPECT_EQ(params.chargapfile, good);
    // Switching off clears the flag but keeps the file name, so the next On can use it without a
    // request.
    EXPECT_EQ(set_user_penalties(params, 1, file.function()), 1);
    EXPECT_FALSE(params.user_penalties);
    EXPECT_EQ(set_user_penalties(params, 2, file.function()), 2);
    // One request for two switches to On.
    EXPECT_EQ(file.asked, 1);
}

TEST_F(PenaltyDialog, LoadButtonKeepsTheOldFileWhenTheNewOneIsBad) {
    Request first{good};
    // Puts a good file in place first, so that there is something for the failed load below to
    // damage.
    ASSERT_TRUE(load_penalty_file(params, first.function()));
    ScopedCapture capture;
    Request second{dir.file("missing.pen")};
    EXPECT_FALSE(load_penalty_file(params, second.function()));
    EXPECT_EQ(capture.text, "ERROR: Cannot find penalty file [" + dir.file("missing.pen") + "]");
    // The new name may replace the old one only after its file has been read without error.
    EXPECT_EQ(params.chargapfile, good);
    EXPECT_FALSE(params.user_penalties);  // loading a file does not switch them on
}

// ---------------------------------------------------------------------------
// Tree dialogs
// ---------------------------------------------------------------------------

TEST(TreeDialogs, ProposeTheBaseNameWithEachOutputsExtension) {
    // The draw and boot lists are the labels and proposed names expected from the two dialogs for
    // the same settings and input name.
    struct Case {
        bool nj, phylip, dist;
        std::string input;
        std::vector<std::pair<std::string, std::string>> draw, boot;
    };
    // Just the last extension is replaced, so "a.b.msf" gives "a.b.dst", and the dot in
    // "old.data/seqs" belongs to the directory and is left alone. Bootstrapping offers no distance
    // matrix: the third case has three names to draw but two to bootstrap, and the last has none.
    const Case cases[] = {
        {true, true, false, "seqs.aln",
         {{"SAVE VERALIN TREE AS :", "seqs.nj"}, {"SAVE PHYLIP TREE AS :", "seqs.ph"}},
         {{"SAVE VERALIN TREE AS :", "seqs.njb"}, {"SAVE PHYLIP TREE AS :", "seqs.phb"}}},
        {false, true, false, "seqs", {{"SAVE PHYLIP TREE AS :", "seqs.ph"}}, {{"SAVE PHYLIP TREE AS :", "seqs.phb"}}},
        {true, true, true, "old.data/seqs",
         {{"SAVE VERALIN TREE AS :", "old.data/seqs.nj"},
          {"SAVE PHYLIP TREE AS :", "old.data/seqs.ph"},
          {"SAVE DISTANCE MATRIX AS :", "old.data/seqs.dst"}},
         {{"SAVE VERALIN TREE AS :", "old.data/seqs.njb"}, {"SAVE PHYLIP TREE AS :", "old.data/seqs.phb"}}},
        {false, false, true, "a.b.msf", {{"SAVE DISTANCE MATRIX AS :", "a.b.dst"}}, {}},
    };
    // Reduces the fields to pairs of label and proposed name, which can be compared and printed as
    // a whole.
    auto pairs = [](const std::vector<TreeNameField>& fields) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const TreeNameField& f : fields) out.emplace_back(f.label, f.proposed);
        return out;
    };
    for (const Case& c : cases) {
        Parameters p;
        // All three flags are set in each case, so the defaults play no part in the result.
        p.output_tree_nj = c.nj;
        p.output_tree_phylip = c.phylip;
        p.output_tree_dist = c.dist;
        EXPECT_EQ(pairs(draw_tree_fields(p, c.input)), c.draw) << c.input;
        EXPECT_EQ(pairs(bootstrap_tree_fields(p, c.input)), c.boot) << c.input;
    }
}

TEST(TreeDialogs, NamesAreReadWithoutBlanks) {
    Parameters p;
    // The PHYLIP output is on by default, which makes three fields and so three texts.
    p.output_tree_nj = p.output_tree_dist = true;
    const std::vector<TreeNameField> fields = draw_tree_fields(p, "seqs.aln");
    // The texts belong to the fields by position. Blanks are removed inside a name as well as
    // around it, so "  my tree.nj " becomes "mytree.nj"; tabs and newlines go too.
    const std::vector<std::string> texts = {"  my tree.nj ", "seqs.ph", "\tout.dst\n"};
    TreeNames names = read_tree_names(fields, texts);
    EXPECT_EQ(names.nj, "mytree.nj");
    EXPECT_EQ(names.phylip, "seqs.ph");
    EXPECT_EQ(names.dist, "out.dst");
    // The last member holds the name from the final field, here the distance matrix.
    EXPECT_EQ(names.last, "out.dst");
}

TEST(TreeDialogs, NeedALoadedAlignmentOfTwoSequences) {
    Alignment store;
    {
        ScopedCapture capture;
        EXPECT_FALSE(tree_dialog_allowed(store));
        EXPECT_EQ(capture.text, "ERROR: No file loaded");
    }
    TempDir dir;
    write_file(dir.file("one.fa"), ">a\nACDE\n");
    store.sequence_file_name = dir.file("one.fa");
    ScopedCapture capture;
    // The return value is the number of sequences loaded. One is enough to load a file but too few
    // for a tree.
    ASSERT_EQ(load_sequences(store, false), 1);
    // Drops what the loader printed, so that the exact comparison below sees the dialog's message
    // alone.
    capture.text.clear();
    EXPECT_FALSE(tree_dialog_allowed(store));
    EXPECT_EQ(capture.text, "ERROR: Alignment has only 1 sequences");
}

// The tree dialogs run the same operations as the batch /tree and
// /bootstrap: the files they write under the names given are the batch
// program's files byte for byte.
TEST(TreeDialogs, WriteTheBatchProgramsFiles) {
    TempDir dir;
    fs::copy_file(source_dir() + "/examples/ferredoxins.fa", dir.file("fer.fa"));
    // This run must come first: it writes fer.aln, which the two tree runs read. Those leave
    // fer.nj and fer.ph, then fer.njb and fer.phb, as the files to compare with.
    ASSERT_EQ(run_veralin({"fer.fa", "/batch"}, dir.path()).status, 0);
    ASSERT_EQ(run_veralin({"fer.aln", "/tree", "/outputtree=nj", "/batch"}, dir.path()).status, 0);
    ASSERT_EQ(run_veralin({"fer.aln", "/bootstrap=20", "/outputtree=nj", "/batch"}, dir.path()).status, 0);

    ProcessState state;
    // The dialog side loads the same fer.aln as the batch runs, so a difference in the trees
    // cannot come from the alignment.
    state.store.sequence_file_name = dir.file("fer.aln");
    ScopedCapture capture;
    ASSERT_GT(load_sequences(state.store, false), 1);
    // Matches /outputtree=nj of the batch runs; the PHYLIP tree is on by default on both sides.
    state.params.output_tree_nj = true;
    ASSERT_TRUE(tree_dialog_allowed(state.store));

    std::vector<TreeNameField> fields = draw_tree_fields(state.params, state.store.sequence_file_name);
    // The blank after "window.ph" must be gone from the file created, as the message and the file
    // read below show. Since read_tree_names removes blanks anywhere, the path of the temporary
    // directory must not contain one.
    std::vector<std::string> texts = {dir.file("window.nj"), dir.file("window.ph ")};
    capture.text.clear();
    ASSERT_TRUE(draw_tree(state, read_tree_names(fields, texts))) << capture.text;
    // rfind with position 0 can match at the start alone, so this asks whether the text begins
    // with the line.
    EXPECT_EQ(capture.text.rfind("Calculating tree...\n", 0), 0u) << capture.text;
    EXPECT_NE(capture.text.find("Tree " + dir.file("window.ph") + " created\n"), std::string::npos) << capture.text;
    EXPECT_EQ(read_file(dir.file("window.nj")), read_file(dir.file("fer.nj")));
    EXPECT_EQ(read_file(dir.file("window.ph")), read_file(dir.file("fer.ph")));

    // The same number of trials as /bootstrap=20. Neither side sets a seed, so both draw from the
    // default one; without that the files could not be equal byte for byte.
    ASSERT_TRUE(apply_numeric_field(state.params, NumericField::bootstrap, "20"));
    fields = bootstrap_tree_fields(state.params, state.store.sequence_file_name);
    texts = {dir.file("window.njb"), dir.file("window.phb")};
    capture.text.clear();
    ASSERT_TRUE(bootstrap_trees(state, read_tree_names(fields, texts))) << capture.text;
    EXPECT_EQ(capture.text.rfind("Bootstrapping tree...\n", 0), 0u) << capture.text;
    EXPECT_NE(capture.text.find("Bootstrap tree " + dir.file("window.phb") + " created\n"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("window.njb")), read_file(dir.file("fer.njb")));
    EXPECT_EQ(read_file(dir.file("window.phb")), read_file(dir.file("fer.phb")));
}

// A tree that cannot be built is not reported as created.
TEST(TreeDialogs, AFailedTreeIsNotReportedAsCreated) {
    TempDir dir;
    // Six residues against three: the sequences load but are not aligned, so a tree cannot be
    // built from them.
    write_file(dir.file("uneven.fa"), ">a\nACDEFG\n>b\nACD\n");
    ProcessState state;
    state.store.sequence_file_name = dir.file("uneven.fa");
    ScopedCapture capture;
    ASSERT_EQ(load_sequences(state.store, false), 2);
    capture.text.clear();
    TreeNames names;
    // Filled in by hand, since no dialog fields are read here; last gets the same name as the
    // single output.
    names.phylip = names.last = dir.file("t.ph");
    EXPECT_FALSE(draw_tree(state, names));
    EXPECT_EQ(capture.text.find("created"), std::string::npos) << capture.text;
}

// ---------------------------------------------------------------------------
// Dialog layouts
// ---------------------------------------------------------------------------

// "Fast-Approximate" hides the gap opening, extension and matrix controls and
// shows the four k-tuple fields in their place; "Slow-Accurate" the reverse.
TEST(DialogLayouts, ThePairwiseSwitchShowsOneGroupOrTheOther) {
    // Lists the labels of the controls visible for the given parameters, in layout order, so that
    // one comparison covers both which controls show and where.
    auto shown = [](const Parameters& p) {
        std::vector<std::string> out;
        for (const DialogControl& c : dialog_layout(DialogId::pairwise).controls) {
            if (!control_shown(c, p)) continue;
            switch (c.kind) {
                case ControlKind::field: out.push_back(numeric_field_info(c.field).label); break;
                case ControlKind::popup: out.push_back(dialog_popup_info(c.popup).label); break;
                case ControlKind::weight_matrix: out.push_back("Weight Matrix"); break;
                case ControlKind::load_matrix: out.push_back("Load matrix: "); break;
                case ControlKind::close_button: out.push_back("CLOSE"); break;
                // The other kinds carry their own text. It may be null, from which a std::string
                // must not be built, so "?" stands in for it.
                default: out.push_back(c.text ? c.text : "?");
            }
        }
        return out;
    };
    Parameters p;
    // The result must be true: the fast method is not the default, so choosing it is a change.
    ASSERT_EQ(apply_popup(p, DialogPopup::pairwise_alignments, 1), true);
    EXPECT_EQ(shown(p), (std::vector<std::string>{"CLOSE", "Pairwise Alignments :", "Pairwise Parameters",
                                                   "Gap Penalty [1-500]:", "K-Tuple Size [1-2]:",
                                                   "Top Diagonals [1-50]:", "Window Size [1-50]:"}));
    // The same Parameters object is switched back. The first three controls stay in both lists,
    // and just the group after them is exchanged.
    apply_popup(p, DialogPopup::pairwise_alignments, 2);
    EXPECT_EQ(shown(p), (std::vector<std::string>{"CLOSE", "Pairwise Alignments :", "Pairwise Parameters",
                                                   "Gap Opening [0-100] :", "Gap Extension [0-100] :",
                                                   "Weight Matrix", "Load matrix: "}));
}

// Every popup, check box and parameter field of the seven dialogs sits in
// exactly one of them (the bootstrap fields belong to BOOTSTRAP TREE), and
// each dialog starts with its CLOSE button.
TEST(DialogLayouts, EveryControlSitsInOneDialog) {
    // Counts the controls under a key made of the kind and the enum number, such as "field 0", so
    // that equal numbers of different kinds stay apart.
    std::map<std::string, int> seen;
    const DialogId dialogs[] = {DialogId::pairwise, DialogId::multiple, DialogId::gaps, DialogId::log_file,
                                DialogId::gap_mask, DialogId::output_format, DialogId::output_tree_format};
    for (DialogId id : dialogs) {
        const DialogLayout& layout = dialog_layout(id);
        EXPECT_EQ(layout.id, id);
        // Ends the test on an empty layout, before controls[0] is read.
        ASSERT_FALSE(layout.controls.empty());
        EXPECT_EQ(layout.controls[0].kind, ControlKind::close_button) << layout.title;
        for (const DialogControl& c : layout.controls) {
            if (c.kind == ControlKind::field) ++seen["field " + std::to_string(static_cast<int>(c.field))];
            if (c.kind == ControlKind::popup) ++seen["popup " + std::to_string(static_cast<int>(c.popup))];
            if (c.kind == ControlKind::check_box) ++seen["check " + std::to_string(static_cast<int>(c.check))];
        }
    }
    // A control that is in no dialog has no key, so operator[] gives 0 and the check fails; one
    // placed twice gives 2. The loops depend on the order of the enums: this one stops before
    // seed, the next two include their last value. A value added outside these bounds is not
    // checked until the bounds are moved.
    for (int f = static_cast<int>(NumericField::pwgapopen); f < static_cast<int>(NumericField::seed); ++f)
        EXPECT_EQ(seen["field " + std::to_string(f)], 1) << "field " << f;
    for (int p = 0; p <= static_cast<int>(DialogPopup::bootlabels); ++p)
        EXPECT_EQ(seen["popup " + std::to_string(p)], 1) << "popup " << p;
    for (int c = 0; c <= static_cast<int>(DialogCheck::gap_mask_output); ++c)
        EXPECT_EQ(seen["check " + std::to_string(c)], 1) << "check " << c;
}

// ---------------------------------------------------------------------------
// Help windows
// ---------------------------------------------------------------------------

int help_item(const char* label) {
    // help_window_text takes an index, so the tests look it up by label and do not depend on the
    // order of the Help menu.
    std::span<const HelpMenuItem> items = help_menu_items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (std::string(items[i].label) == label) return static_cast<int>(i);
    // help_window_text refuses -1, so a mistyped label makes a test fail and does not pick another
    // section.
    return -1;
}

TEST(HelpWindowText, IsTheSectionCleanedWithCrLfLineEnds) {
    TempDir dir;
    // The headings vary on purpose: ">>HELP G <<" has text after the letter and ">>HELPT" no blank
    // before it. Lines whose first character is "<" are dropped, before and inside a section,
    // while the one that starts with blanks stays.
    write_file(dir.file("veralin.hlp"),
               "<comment\n"
               ">>HELP G <<\ngeneral\n"
               ">>HELPT\n"
               "  Trees title   \n"
               "<hidden line\n"
               "\n"
               "with tab and return\t\r\n"
               "  <not hidden: starts with a blank\n"
               "last\x01\x7f"
               "\n>>HELP R\nrefs\n");
    struct Case {
        const char* item;
        std::string text;
    };
    // Trailing blanks, tabs and returns go, leading blanks stay, and an empty line is kept as
    // "\r\n". The control characters after "last" vanish. Each text ends before the next heading,
    // and the last section ends with the file.
    const Case cases[] = {
        {"Trees", "  Trees title\r\n\r\nwith tab and return\r\n  <not hidden: starts with a blank\r\nlast\r\n"},
        {"General", "general\r\n"},
        {"References", "refs\r\n"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        std::optional<std::string> text = help_window_text(help_item(c.item), dir.file("veralin.hlp"));
        ASSERT_TRUE(text) << c.item << capture.text;
        EXPECT_EQ(*text, c.text) << c.item;
    }
}

TEST(HelpWindowText, ReportsEachFailure) {
    TempDir dir;
    write_file(dir.file("veralin.hlp"), ">>HELP G\ngeneral\n");
    struct Case {
        int item;
        std::string file;
        const char* message;
    };
    // The first file has section G alone, so Trees is a valid item without a section. A directory
    // is reported like a missing file. The last two items lie just outside the menu, at -1 and one
    // past its end, and must be refused before they are used as an index.
    const Case cases[] = {
        {help_item("Trees"), dir.file("veralin.hlp"), "ERROR: No help found in help file"},
        {help_item("General"), dir.file("missing.hlp"), "ERROR: Cannot find help file"},
        {help_item("General"), dir.path(), "ERROR: Cannot find help file"},
        {-1, dir.file("veralin.hlp"), "ERROR: Problem with HELP routines\n"},
        {static_cast<int>(help_menu_items().size()), dir.file("veralin.hlp"), "ERROR: Problem with HELP routines\n"},
    };
    for (const Case& c : cases) {
        ScopedCapture capture;
        EXPECT_FALSE(help_window_text(c.item, c.file));
        // The whole text is compared, so each failure may print its one message and nothing more.
        EXPECT_EQ(capture.text, c.message);
    }
}

// The text stops before the line that would make it longer than 50000
// characters: 100 characters a line with "\r\n", so exactly 500 lines fit.
TEST(HelpWindowText, StopsAtFiftyThousandCharacters) {
    TempDir dir;
    std::string file = ">>HELP T\n";
    // A line has 97 letters, an "x" and two blanks. Cleaning removes the blanks, and 98 characters
    // plus "\r\n" make 100. If the blanks were counted, a line would take 102 and just 490 lines
    // would fit. The letter changes from line to line, so the end of the text shows which line
    // came last.
    for (int i = 0; i < 600; ++i) file += std::string(97, 'a' + i % 26) + "x  \n";
    write_file(dir.file("veralin.hlp"), file);
    std::optional<std::string> text = help_window_text(help_item("Trees"), dir.file("veralin.hlp"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 50000u);
    // The last line that fits has index 499, and 499 % 26 is 5, so it is made of "f". A whole line
    // at the end shows that the limit does not cut through one.
    EXPECT_EQ(text->substr(text->size() - 100), std::string(97, 'a' + 499 % 26) + "x\r\n");
}

// Every Help menu item has its section in the help file the program ships.
TEST(HelpWindowText, EveryMenuItemHasItsSectionInTheShippedHelpFile) {
    for (std::size_t i = 0; i < help_menu_items().size(); ++i) {
        ScopedCapture capture;
        std::optional<std::string> text = help_window_text(static_cast<int>(i), source_dir() + "/data/veralin.hlp");
        ASSERT_TRUE(text) << help_menu_items()[i].label << capture.text;
        // Guards against a section that has a heading but next to no text.
        EXPECT_GT(text->size(), 20u) << help_menu_items()[i].label;
        // A heading inside the text would mean that the section ran on into the next one.
        EXPECT_EQ(text->find(">>HELP"), std::string::npos);
    }
}

TEST(HelpWindowCount, AThirdWindowIsRefusedUntilOneCloses) {
    HelpWindowCount windows;
    EXPECT_TRUE(windows.open());
    EXPECT_TRUE(windows.open());
    {
        ScopedCapture capture;
        // Two windows may be open at once. The refused third must not be counted, or the single
        // closed() below would not make room for another.
        EXPECT_FALSE(windows.open());
        EXPECT_EQ(capture.text, "ERROR: Too many help windows");
    }
    EXPECT_EQ(windows.count(), 2);
    windows.closed();
    EXPECT_TRUE(windows.open());
    // One closed and one opened, so the count is back at the limit.
    EXPECT_EQ(windows.count(), 2);
}

}  // namespace
}  // namespace veralin
