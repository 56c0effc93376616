// The plain code behind the parameter dialogs and the help windows: see
// parameter_dialogs.h.
//
// Contents: numeric fields, popups, check boxes, matrices, penalty file and
// menu items, tree dialogs, dialog layouts, help windows.
#include "editor/parameter_dialogs.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/data_files.h"
#include "base/help.h"
#include "base/messages.h"
#include "operations/output_files.h"
#include "operations/operations.h"
#include "scoring/gap_penalties.h"
#include "scoring/matrices.h"

namespace veralin {

// ---------------------------------------------------------------------------
// Numeric text fields
// ---------------------------------------------------------------------------

namespace {

using F = NumericField;

// Both limits are inclusive and are enforced by apply_numeric_field. The format must suit the
// parameter's type, because numeric_field_text passes a double for fields of real_slot and an int
// for those of integer_slot. A new field needs a row here and a case in exactly one of those two
// functions, with the true or false here agreeing with that choice. The first row is also the
// fallback of numeric_field_info.
constexpr NumericFieldInfo NUMERIC_FIELDS[] = {
    {F::pwgapopen, "Gap Opening [0-100] :", 5, "%.2f", true, 0, 100},
    {F::pwgapext, "Gap Extension [0-100] :", 5, "%.2f", true, 0, 100},
    {F::pairgap, "Gap Penalty [1-500]:", 3, "%d", false, 1, 500},
    {F::ktuple, "K-Tuple Size [1-2]:", 1, "%d", false, 1, 2},
    {F::topdiags, "Top Diagonals [1-50]:", 2, "%d", false, 1, 50},
    {F::window, "Window Size [1-50]:", 2, "%d", false, 1, 50},
    {F::gapopen, "Gap Opening [0-100] :", 5, "%.2f", true, 0, 100},
    {F::gapext, "Gap Extension [0-100] :", 5, "%.2f", true, 0, 100},
    {F::maxdiv, "Delay Divergent Sequences (%) :", 3, "%d", false, 0, 100},
    {F::gapdist, "Gap Separation Distance [0-100] :", 3, "%d", false, 0, 100},
    {F::log_min_sequences, "Minimum sequence number [0-999] :", 3, "%d", false, 0, 999},
    {F::outlen, "VERALIN line width [0-1000] :", 3, "%d", false, 1, 1000},
    {F::seed, "Random number generator seed [1-1000] :", 4, "%4d", false, 1, 1000},
    {F::bootstrap, "Number of bootstrap trials [1-10000] :", 5, "%5d", false, 1, 10000},
};

// The parameter behind a real field; nullptr for integer fields.  Params is
// Parameters or const Parameters, and the result's constness follows it.
template <class Params>
auto real_slot(Params& p, NumericField field) -> decltype(&p.gapopen) {
    // A null result is how callers learn that the field is not real and that integer_slot is to be
    // asked next.
    switch (field) {
        case F::pwgapopen: return &p.pwgapopen;
        case F::pwgapext: return &p.pwgapext;
        case F::gapopen: return &p.gapopen;
        case F::gapext: return &p.gapext;
        default: return nullptr;
    }
}

// Counterpart of real_slot for int parameters. Its ten cases and the four there cover the fourteen
// rows of NUMERIC_FIELDS; a field in neither would pass its range check and be stored nowhere.
template <class Params>
auto integer_slot(Params& p, NumericField field) -> decltype(&p.outlen) {
    switch (field) {
        case F::pairgap: return &p.pairgap;
        case F::ktuple: return &p.ktuple;
        case F::topdiags: return &p.topdiags;
        case F::window: return &p.window;
        case F::maxdiv: return &p.maxdiv;
        case F::gapdist: return &p.gapdist;
        case F::log_min_sequences: return &p.log_min_sequences;
        case F::outlen: return &p.outlen;
        case F::seed: return &p.seed;
        case F::bootstrap: return &p.bootstrap;
        default: return nullptr;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A field without a row gets the first row, not an error, so the returned reference always points
// into the static table.
const NumericFieldInfo& numeric_field_info(NumericField field) {
    for (const NumericFieldInfo& row : NUMERIC_FIELDS)
        if (row.field == field) return row;
    return NUMERIC_FIELDS[0];
}

// Reads the longest number at the start of the text and ignores what follows. As a real field "
// 12.5x" gives 12.5 and "1e3" gives 1000; as an integer field "12.5" gives 12 and "1e3" gives 1.
double dialog_number(std::string_view text, bool real) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading plus. A second sign,
    // as in "+-5", is not a digit and makes the whole text count as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only a decimal number counts: no "inf", "nan" or hexadecimal.
    bool starts = i < text.size() && (is_digit(text[i]) || (real && text[i] == '.' && i + 1 < text.size() &&
                                                             is_digit(text[i + 1])));
    // Text without a number, the empty text included, counts as 0. Whether that is accepted
    // depends on the field's lower limit.
    if (!starts) return 0.0;
    // std::from_chars works between two pointers and needs no terminating zero, which a
    // string_view does not promise.
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double value = 0.0;
    if (real) {
        // On a range error from_chars leaves value at 0, which some fields would accept. The
        // largest double stands in for it, so an entry such as 1e999 fails every upper limit in
        // the table.
        if (std::from_chars(first, last, value, std::chars_format::fixed | std::chars_format::scientific).ec ==
            std::errc::result_out_of_range)
            value = std::numeric_limits<double>::max();
    } else {
        // A whole number too long for long long, such as one of twenty nines, takes the same way
        // out as an oversized real.
        long long whole = 0;
        value = std::from_chars(first, last, whole).ec == std::errc::result_out_of_range
                    ? std::numeric_limits<double>::max()
                    : static_cast<double>(whole);
    }
    return negative && value != 0.0 ? -value : value;  // "-0" is plain 0
}

// Refuses a value outside the limits and leaves the parameter as it was. Empty text reads as 0, so
// it sets gapdist, whose range starts at 0, but is refused for pairgap, whose range starts at 1.
bool apply_numeric_field(Parameters& params, NumericField field, std::string_view text) {
    const NumericFieldInfo& row = numeric_field_info(field);
    double value = dialog_number(text, row.real);
    // Written as a negation, the test would refuse a NaN as well.
    if (!(value >= row.low && value <= row.high)) return false;
    // The cast to int comes after the range check; the largest limit of an integer field is 10000,
    // so the value fits.
    if (double* slot = real_slot(params, field)) *slot = value;
    else if (int* islot = integer_slot(params, field)) *islot = static_cast<int>(value);
    return true;
}

// The text can be read back by dialog_number: a seed of 7 becomes "   7", and the leading blanks
// are skipped there. Real fields are rounded to two decimals, so 0.126 shows as "0.13", and
// applying that text stores 0.13.
std::string numeric_field_text(const Parameters& params, NumericField field) {
    const NumericFieldInfo& row = numeric_field_info(field);
    char text[64];
    if (const double* slot = real_slot(params, field))
        std::snprintf(text, sizeof text, row.format, *slot);
    else if (const int* islot = integer_slot(params, field))
        std::snprintf(text, sizeof text, row.format, *islot);
    else
        text[0] = '\0';
    return text;
}

// ---------------------------------------------------------------------------
// Popups
// ---------------------------------------------------------------------------

namespace {

using P = DialogPopup;

// Items are numbered from 1 in the order given here. For popups backed by a flag the first text
// must be the one that means true, so "Fast-Approximate" stands for quicktree on. Swapping two
// texts would reverse the setting without any other sign.
constexpr DialogPopupInfo POPUPS[] = {
    {P::pairwise_alignments, "Pairwise Alignments :", {"Fast-Approximate", "Slow-Accurate"}},
    {P::negative, "Use Negative Matrix", {"ON", "OFF"}},
    {P::end_gap_separation, "End Gap Separation", {"ON", "OFF"}},
    {P::use_mask1, "Use profile 1 gap penalty mask", {"YES", "NO"}},
    {P::use_mask2, "Use profile 2 gap penalty mask", {"YES", "NO"}},
    {P::output_case, "GDE output case :", {"Lower", "Upper"}},
    {P::seqnos, "VERALIN sequence numbers :", {"ON", "OFF"}},
    {P::outorder, "Output order", {"INPUT", "ALIGNED"}},
    {P::parameter_output, "Parameter output", {"ON", "OFF"}},
    {P::bootlabels, "Bootstrap labels on:", {"NODE", "BRANCH"}},
};

// The flag of a popup whose item 1 means on; nullptr for the others.
template <class Params>
auto popup_flag(Params& p, DialogPopup popup) -> decltype(&p.quicktree) {
    // The popups that fall to default are output_case, outorder and bootlabels. apply_popup and
    // popup_item each handle them in a switch of their own, and the two switches must stay inverse
    // to each other.
    switch (popup) {
        case P::pairwise_alignments: return &p.quicktree;
        case P::negative: return &p.negative;
        case P::end_gap_separation: return &p.endgaps;
        case P::use_mask1: return &p.use_mask1;
        case P::use_mask2: return &p.use_mask2;
        case P::seqnos: return &p.seqnos;
        case P::parameter_output: return &p.parameter_output;
        default: return nullptr;
    }
}

}  // namespace

// As with the numeric fields, an unlisted popup falls back to the first row.
const DialogPopupInfo& dialog_popup_info(DialogPopup popup) {
    for (const DialogPopupInfo& row : POPUPS)
        if (row.popup == popup) return row;
    return POPUPS[0];
}

// The result tells whether the setting changed, not whether the item was valid: choosing the
// current item again returns false, and so does an item other than 1 or 2.
bool apply_popup(Parameters& params, DialogPopup popup, int item) {
    if (item != 1 && item != 2) return false;
    const bool first = item == 1;
    if (bool* flag = popup_flag(params, popup)) {
        // The comparison has to come before the assignment, which overwrites the old value.
        bool changed = *flag != first;
        *flag = first;
        return changed;
    }
    switch (popup) {
        case P::output_case: {
            // Item 1 is "Lower", the opposite of output_upper, so the setting changes exactly when
            // output_upper equals first. With output_upper true, item 1 changes it to false and
            // item 2 changes nothing.
            bool changed = params.output_upper == first;
            params.output_upper = !first;
            return changed;
        }
        case P::outorder: {
            OutputOrder order = first ? OutputOrder::input : OutputOrder::aligned;
            bool changed = params.outorder != order;
            params.outorder = order;
            return changed;
        }
        case P::bootlabels: {
            // The stored numbers run against the item numbers: item 1, "NODE", stores 2 and item
            // 2, "BRANCH", stores 1.
            int labels = first ? 2 : 1;
            bool changed = params.bootlabels != labels;
            params.bootlabels = labels;
            return changed;
        }
        default: return false;
    }
}

// Gives the item to show for the current parameters. A value that does not belong to item 1 shows
// as item 2, so a bootlabels of 0 would appear as "BRANCH".
int popup_item(const Parameters& params, DialogPopup popup) {
    if (const bool* flag = popup_flag(params, popup)) return *flag ? 1 : 2;
    switch (popup) {
        case P::output_case: return params.output_upper ? 2 : 1;
        case P::outorder: return params.outorder == OutputOrder::input ? 1 : 2;
        case P::bootlabels: return params.bootlabels == 2 ? 1 : 2;
        default: return 1;
    }
}

// Returns the item really in effect, which may differ from the one asked for, so the popup should
// be set from the result. If the user picks 2 and cancels the file request with no file held, the
// answer is 1.
int set_user_penalties(Parameters& params, int item, const FileRequest& ask) {
    if (item == 1) {
        params.user_penalties = false;
    } else if (item == 2) {
        // A file is asked for only when none is held; a name kept from earlier is used again. The
        // flag is set afterwards from the name, so it is never switched on here without a file.
        if (params.chargapfile.empty()) load_penalty_file(params, ask);
        params.user_penalties = !params.chargapfile.empty();
    }
    return user_penalties_item(params);
}

int user_penalties_item(const Parameters& params) { return params.user_penalties ? 2 : 1; }

// ---------------------------------------------------------------------------
// Check boxes
// ---------------------------------------------------------------------------

namespace {

using C = DialogCheck;

// Null is returned for gap_mask_output, and both callers take it to mean mask_output_mode. A new
// check box without a case here would therefore read and write that mode.
template <class Params>
auto check_flag(Params& p, DialogCheck check) -> decltype(&p.output_veralin) {
    switch (check) {
        case C::veralin_format: return &p.output_veralin;
        case C::pir_format: return &p.output_pir;
        case C::gcg_format: return &p.output_gcg;
        case C::phylip_format: return &p.output_phylip;
        case C::gde_format: return &p.output_gde;
        case C::tree_nj: return &p.output_tree_nj;
        case C::tree_phylip: return &p.output_tree_phylip;
        case C::tree_dist: return &p.output_tree_dist;
        case C::gap_mask_output: return nullptr;
    }
    return nullptr;
}

}  // namespace

const char* dialog_check_label(DialogCheck check) {
    switch (check) {
        case C::veralin_format: return "VERALIN format";
        case C::pir_format: return "NBRF/PIR format";
        case C::gcg_format: return "GCG/MSF format";
        case C::phylip_format: return "PHYLIP format";
        case C::gde_format: return "GDE format";
        case C::tree_nj: return "VERALIN format tree";
        case C::tree_phylip: return "Phylip format tree";
        case C::tree_dist: return "Phylip distance matrix";
        case C::gap_mask_output: return "Gap Penalty Mask";
    }
    return "";
}

// The mask box has no bool behind it. Ticking it stores mode 1 and clearing it stores mode 3.
void apply_check(Parameters& params, DialogCheck check, bool checked) {
    if (bool* flag = check_flag(params, check))
        *flag = checked;
    else
        params.mask_output_mode = checked ? 1 : 3;
}

// Mode 2 also shows as ticked although apply_check never stores it, so clearing and ticking the
// box again turns a 2 into a 1.
bool check_state(const Parameters& params, DialogCheck check) {
    if (const bool* flag = check_flag(params, check)) return *flag;
    return params.mask_output_mode == 1 || params.mask_output_mode == 2;
}

// ---------------------------------------------------------------------------
// Scoring matrices
// ---------------------------------------------------------------------------

namespace {

// The result type auto& keeps the constness of Params, so one function serves both readers and
// writers.
template <class Params>
auto& matrix_choice(Params& p, DialogMatrix which) {
    return which == DialogMatrix::pairwise ? p.pwmatrix : p.matrix;
}

// Must pair the same way as matrix_choice: the choice in the parameters and the slot with the
// loaded matrix describe one setting together.
MatrixSlotId matrix_slot(DialogMatrix which) {
    return which == DialogMatrix::pairwise ? MatrixSlotId::pairwise : MatrixSlotId::multiple;
}

}  // namespace

// Switches the choice and the slot together and returns the item that ends up in effect. A
// cancelled or failed load returns the previous item, because load_dialog_matrix leaves before it
// touches the choice.
int choose_matrix(ProcessState& state, DialogMatrix which, int item, const FileRequest& ask) {
    MatrixChoice& choice = matrix_choice(state.params, which);
    MatrixSlot& slot = state.matrices[matrix_slot(which)];
    if (item == 1) {
        // The loaded matrix stays in the slot: "User defined" can return to it.
        choice.kind = slot.kind = MatrixKind::identity;
        choice.name = slot.name = "id";
    } else if (item == 2) {
        // The earlier file is used again only if both its name and its loaded matrix are still
        // there; otherwise the user is asked.
        if (choice.user_file.empty() || !slot.matrix) {
            load_dialog_matrix(state, which, ask);
        } else {
            // Going back to the loaded matrix needs no file access; only the kind and name are put
            // back.
            choice.kind = slot.kind = MatrixKind::file;
            choice.name = slot.name = choice.user_file;
        }
    }
    return matrix_item(state.params, which);
}

int matrix_item(const Parameters& params, DialogMatrix which) {
    return matrix_choice(params, which).kind == MatrixKind::file ? 2 : 1;
}

// The choice is updated last, after the request, the readability test and the load have all
// succeeded. An empty request function counts as a cancel.
bool load_dialog_matrix(ProcessState& state, DialogMatrix which, const FileRequest& ask) {
    std::optional<std::string> file = ask ? ask() : std::nullopt;
    if (!file) return false;
    if (!file_readable(*file)) {
        error("Cannot find matrix file [%s]", file->c_str());
        return false;
    }
    if (!load_matrix_slot(state.matrices, matrix_slot(which), *file, *file, state.params.alphabet)) return false;
    MatrixChoice& choice = matrix_choice(state.params, which);
    choice.kind = MatrixKind::file;
    // user_file is kept apart from name because choosing item 1 overwrites name with "id". The
    // kept copy lets item 2 restore the file.
    choice.name = choice.user_file = *file;
    return true;
}

// Returns a reference into params, so it lives no longer than they do. The file name is still
// returned while the identity matrix is chosen.
const std::string& user_matrix_label(const Parameters& params, DialogMatrix which) {
    return matrix_choice(params, which).user_file;
}

// Replaces each choice as a whole, the remembered user_file included, whereas item 1 of
// choose_matrix keeps it. The name of the penalty file is not cleared, only its use is switched
// off, so item 2 of set_user_penalties can bring it back without asking.
void reset_dialog_matrices(ProcessState& state) {
    for (DialogMatrix which : {DialogMatrix::pairwise, DialogMatrix::multiple}) {
        set_identity_slot(state.matrices, matrix_slot(which));
        matrix_choice(state.params, which) = MatrixChoice{};
    }
    state.params.user_penalties = false;
}

// ---------------------------------------------------------------------------
// Penalty file and menu check items
// ---------------------------------------------------------------------------

bool load_penalty_file(Parameters& params, const FileRequest& ask) {
    // Stores the name only after the file has passed the check for the current alphabet, and does
    // not switch user_penalties on; set_user_penalties does that itself.
    std::optional<std::string> file = ask ? ask() : std::nullopt;
    if (!file) return false;
    if (!check_penalty_file(*file, params.alphabet)) return false;
    params.chargapfile = *file;
    return true;
}

// One flag stands behind the "Save Log File" items of both the Alignment and the Trees menu, so
// the caller gets both marks back to keep the two items alike.
SaveLogMarks set_save_log(Parameters& params, bool checked) {
    params.save_log = checked;
    return save_log_marks(params);
}

SaveLogMarks save_log_marks(const Parameters& params) { return {params.save_log, params.save_log}; }

void set_tossgaps(Parameters& params, bool checked) { params.tossgaps = checked; }

// ---------------------------------------------------------------------------
// Tree dialogs
// ---------------------------------------------------------------------------

bool tree_dialog_allowed(const Alignment& store) {
    // Tested first, so that an empty store reports a missing file and not a count of sequences.
    // After that at least two sequences are required.
    if (store.store_empty) {
        error("No file loaded");
        return false;
    }
    if (store.nseqs <= 1) {
        error("Alignment has only %d sequences", store.nseqs);
        return false;
    }
    return true;
}

namespace {

TreeNameField tree_field(TreeOutput output, const char* label, const std::string& sequence_file_name,
                         const char* extension) {
    return {output, label, derived_name(sequence_file_name, extension)};
}

}  // namespace

// The order of the fields matters later: read_tree_names pairs texts with fields by position and
// takes the final field's name for the closing message. With no output chosen the list is empty.
std::vector<TreeNameField> draw_tree_fields(const Parameters& params, const std::string& sequence_file_name) {
    std::vector<TreeNameField> fields;
    if (params.output_tree_nj)
        fields.push_back(tree_field(TreeOutput::nj, "SAVE VERALIN TREE AS :", sequence_file_name, "nj"));
    if (params.output_tree_phylip)
        fields.push_back(tree_field(TreeOutput::phylip, "SAVE PHYLIP TREE AS :", sequence_file_name, "ph"));
    if (params.output_tree_dist)
        fields.push_back(tree_field(TreeOutput::dist, "SAVE DISTANCE MATRIX AS :", sequence_file_name, "dst"));
    return fields;
}

// Offers no distance matrix, since bootstrap takes only the two tree names. The extensions differ
// from those of draw_tree_fields, so the suggested names of the two dialogs do not collide.
std::vector<TreeNameField> bootstrap_tree_fields(const Parameters& params, const std::string& sequence_file_name) {
    std::vector<TreeNameField> fields;
    if (params.output_tree_nj)
        fields.push_back(tree_field(TreeOutput::nj, "SAVE VERALIN TREE AS :", sequence_file_name, "njb"));
    if (params.output_tree_phylip)
        fields.push_back(tree_field(TreeOutput::phylip, "SAVE PHYLIP TREE AS :", sequence_file_name, "phb"));
    return fields;
}

// Text i belongs to field i, and a missing text gives an empty name. White space is removed
// everywhere, not only at the ends, so "my tree.nj" becomes "mytree.nj".
TreeNames read_tree_names(std::span<const TreeNameField> fields, std::span<const std::string> texts) {
    TreeNames names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string name;
        if (i < texts.size())
            for (char c : texts[i])
                if (!std::isspace(static_cast<unsigned char>(c))) name += c;
        switch (fields[i].output) {
            case TreeOutput::nj: names.nj = name; break;
            case TreeOutput::phylip: names.phylip = name; break;
            case TreeOutput::dist: names.dist = name; break;
        }
        // Overwritten on each pass, so it ends as the name of the final field, even if that name
        // is empty. With nj and dist chosen it is the distance matrix name.
        names.last = name;
    }
    return names;
}

bool draw_tree(ProcessState& state, const TreeNames& names) {
    info("Calculating tree...");
    // The initialiser goes by position: phylip first, then nj, then dist, which is not the order
    // of the dialog fields. All are strings, so a swap would compile and write trees under the
    // wrong names.
    if (!phylogenetic_tree(state, TreeFileNames{names.phylip, names.nj, names.dist})) return false;
    info("Tree %s created", names.last.c_str());
    return true;
}

bool bootstrap_trees(ProcessState& state, const TreeNames& names) {
    info("Bootstrapping tree...");
    // Same positional order as in draw_tree, phylip before nj. On failure the closing message is
    // left out.
    if (!bootstrap(state, BootstrapFileNames{names.phylip, names.nj})) return false;
    info("Bootstrap tree %s created", names.last.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Dialog layouts
// ---------------------------------------------------------------------------

namespace {

using K = ControlKind;
using G = PairwiseGroup;

// The slow and fast rows are alternatives under the same heading; control_shown picks one set by
// quicktree. The popup that switches quicktree is given no group, so it does not belong to either
// set. Members left out of an initialiser keep their defaults.
constexpr DialogControl PAIRWISE_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::popup, .popup = P::pairwise_alignments},
    {.kind = K::group, .text = "Pairwise Parameters", .shown = G::slow},
    {.kind = K::field, .field = F::pwgapopen, .shown = G::slow},
    {.kind = K::field, .field = F::pwgapext, .shown = G::slow},
    {.kind = K::weight_matrix, .matrix = DialogMatrix::pairwise, .shown = G::slow},
    {.kind = K::load_matrix, .matrix = DialogMatrix::pairwise, .shown = G::slow},
    {.kind = K::group, .text = "Pairwise Parameters", .shown = G::fast},
    {.kind = K::field, .field = F::pairgap, .shown = G::fast},
    {.kind = K::field, .field = F::ktuple, .shown = G::fast},
    {.kind = K::field, .field = F::topdiags, .shown = G::fast},
    {.kind = K::field, .field = F::window, .shown = G::fast},
};

// The matrix controls are the same kinds as in the pairwise dialog; only the DialogMatrix value
// sends them to the other choice and slot.
constexpr DialogControl MULTIPLE_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::group, .text = "Multiple Parameters"},
    {.kind = K::field, .field = F::gapopen},
    {.kind = K::field, .field = F::gapext},
    {.kind = K::field, .field = F::maxdiv},
    {.kind = K::popup, .popup = P::negative},
    {.kind = K::weight_matrix, .matrix = DialogMatrix::multiple},
    {.kind = K::load_matrix, .matrix = DialogMatrix::multiple},
};

// The penalty controls carry no identifier besides their kind, since there is only one penalty
// file setting.
constexpr DialogControl GAP_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::user_penalties},
    {.kind = K::load_penalty_file},
    {.kind = K::field, .field = F::gapdist},
    {.kind = K::popup, .popup = P::end_gap_separation},
};

constexpr DialogControl LOG_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::field, .field = F::log_min_sequences},
};

// This check box is the one that works on mask_output_mode instead of a flag of its own.
constexpr DialogControl GAP_MASK_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::popup, .popup = P::use_mask1},
    {.kind = K::popup, .popup = P::use_mask2},
    {.kind = K::group, .text = "Output "},
    {.kind = K::check_box, .check = C::gap_mask_output},
};

constexpr DialogControl OUTPUT_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::group, .text = "Output Files"},
    {.kind = K::check_box, .check = C::veralin_format},
    {.kind = K::check_box, .check = C::pir_format},
    {.kind = K::check_box, .check = C::gcg_format},
    {.kind = K::check_box, .check = C::phylip_format},
    {.kind = K::check_box, .check = C::gde_format},
    {.kind = K::popup, .popup = P::output_case},
    {.kind = K::popup, .popup = P::seqnos},
    {.kind = K::field, .field = F::outlen},
    {.kind = K::label, .text = "Output order"},
    {.kind = K::popup, .popup = P::outorder},
    {.kind = K::popup, .popup = P::parameter_output},
};

constexpr DialogControl TREE_OUTPUT_CONTROLS[] = {
    {.kind = K::close_button},
    {.kind = K::group, .text = "Output Files"},
    {.kind = K::check_box, .check = C::tree_nj},
    {.kind = K::check_box, .check = C::tree_phylip},
    {.kind = K::check_box, .check = C::tree_dist},
    {.kind = K::label, .text = "Bootstrap labels on:"},
    {.kind = K::popup, .popup = P::bootlabels},
};

// Rows are found by id, so their order is free except that the first is the fallback of
// dialog_layout. The last two share the text "Output Format Options" and are told apart by id
// alone.
const DialogLayout LAYOUTS[] = {
    {DialogId::pairwise, "Pairwise Alignment Parameters", "Pairwise Parameters", PAIRWISE_CONTROLS},
    {DialogId::multiple, "Multiple Alignment Parameters", "Alignment Parameters", MULTIPLE_CONTROLS},
    {DialogId::gaps, "Gap Parameters", "Gap Parameters", GAP_CONTROLS},
    {DialogId::log_file, "Log File Options", "Log File Options", LOG_CONTROLS},
    {DialogId::gap_mask, "Gap Penalty Mask Parameters", "Gap Penalty Mask Options", GAP_MASK_CONTROLS},
    {DialogId::output_format, "Output Format Options", "Output Format Options", OUTPUT_CONTROLS},
    {DialogId::output_tree_format, "Output Format Options", "Output Tree Format Options", TREE_OUTPUT_CONTROLS},
};

}  // namespace

const DialogLayout& dialog_layout(DialogId id) {
    for (const DialogLayout& layout : LAYOUTS)
        if (layout.id == id) return layout;
    return LAYOUTS[0];
}

// Depends on quicktree at the time of the call, so it has to be asked again after the pairwise
// popup changes. With quicktree true the fast rows are shown and the slow ones hidden.
bool control_shown(const DialogControl& control, const Parameters& params) {
    switch (control.shown) {
        case G::always: return true;
        case G::slow: return !params.quicktree;
        case G::fast: return params.quicktree;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Help windows
// ---------------------------------------------------------------------------

namespace {

// An item's position here is the number help_window_text expects, counted from 0 unlike the popup
// items. The titles repeat those of the Help menu in menus.cpp in the same order. The second value
// is the key handed to read_help_section to find the section.
constexpr HelpMenuItem HELP_MENU[] = {
    {"General", 'G'},
    {"Input & Output Files", 'F'},
    {"Editing Alignments", 'E'},
    {"Multiple Alignments", 'M'},
    {"Profile Alignments", 'P'},
    {"Gap Penalty Masks", 'B'},
    {"Trees", 'T'},
    {"Colors", 'C'},
    {"Alignment Quality", 'Q'},
    {"Command Line Parameters", '9'},
    {"References", 'R'},
};

// Counted in bytes over the whole text, line ends included.
constexpr std::size_t HELP_TEXT_LIMIT = 50000;

}  // namespace

std::span<const HelpMenuItem> help_menu_items() { return HELP_MENU; }

// Every failure is reported through error here and then returned as nullopt, so a caller need not
// add a message of its own.
std::optional<std::string> help_window_text(int item, const std::string& help_file) {
    // Must come first, because item is used below as an index into HELP_MENU.
    if (item < 0 || item >= static_cast<int>(std::size(HELP_MENU))) {
        error("Problem with HELP routines\n");
        return std::nullopt;
    }
    if (!file_readable(help_file)) {
        error("Cannot find help file");
        return std::nullopt;
    }
    std::vector<std::string> lines;
    // The earlier readability test does not replace the no_file case: the file can still fail to
    // open by the time it is read.
    switch (read_help_section(help_file, HELP_MENU[item].key, lines)) {
        case HelpLookup::no_file:
            error("Cannot open help file [%s]", help_file.c_str());
            return std::nullopt;
        case HelpLookup::no_section:
            error("No help found in help file");
            return std::nullopt;
        case HelpLookup::found: break;
    }
    std::string text;
    for (std::string& line : lines) {
        // Finds the length without trailing blanks, control characters and DEL; "abc \r" has size
        // 5 and ends at 3. The cast to unsigned char keeps bytes above 0x7f from turning negative
        // and being trimmed as well.
        std::size_t end = line.size();
        while (end > 0 && (static_cast<unsigned char>(line[end - 1]) <= ' ' || line[end - 1] == '\x7f')) --end;
        // The 2 stands for the line end added below. At 49990 bytes a line of 8 still fits, giving
        // exactly 50000, while a line of 9 does not. That line is left out whole, and reading
        // stops there even if later lines are shorter.
        if (text.size() + end + 2 > HELP_TEXT_LIMIT) break;
        text.append(line, 0, end);
        text += "\r\n";
    }
    return text;
}

// Looks for the help file anew on each call, so a file that turns up while the program runs is
// found.
std::optional<std::string> help_window_text(int item) { return help_window_text(item, find_help_file()); }

// At most two windows are counted at once. A refused call leaves the count alone, so closed must
// be called only for windows whose open returned true; otherwise a third window could be let in.
bool HelpWindowCount::open() {
    if (open_ >= 2) {
        error("Too many help windows");
        return false;
    }
    ++open_;
    return true;
}

void HelpWindowCount::closed() {
    // The test keeps a surplus call from taking the count below 0, which would let more than two
    // windows open.
    if (open_ > 0) --open_;
}

}  // namespace veralin
