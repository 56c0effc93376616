// The plain code behind the editor's parameter and output-option dialogs and
// behind the help windows: everything a control does to the parameters, with
// its range check and messages, so that the window layer only creates the
// widgets, forwards each change here and shows what these functions return.
//
// Every control writes the process-wide Parameters (the ones the command line
// sets and the parameter file writes) as soon as it changes; there is no
// OK/Cancel for parameters.  Popup and radio items are numbered from 1, in the
// order the tables below list them.
//
// Contents, in the order below: numeric fields (NumericField, the field
// table, apply_numeric_field, numeric_field_text); popups (DialogPopup,
// apply_popup, popup_item, set_user_penalties); check boxes (DialogCheck,
// apply_check, check_state); the two "Weight Matrix" slots (choose_matrix,
// load_dialog_matrix, reset_dialog_matrices); the penalty file
// (load_penalty_file); menu check items (set_save_log, set_tossgaps); the
// dialog layouts (dialog_layout, control_shown); the tree dialogs (tree_dialog_allowed, draw_tree_fields, bootstrap_tree_fields,
// read_tree_names, draw_tree, bootstrap_trees); the help windows
// (help_menu_items, help_window_text, HelpWindowCount).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/params.h"
#include "operations/state.h"

namespace veralin {

/// Asks the user for a file (the file-open dialog); nothing when cancelled.
/// The window passes a function that shows the dialog (or, in test mode,
/// takes the next queued answer).
using FileRequest = std::function<std::optional<std::string>()>;

// ---------------------------------------------------------------------------
// Numeric text fields
// ---------------------------------------------------------------------------

/// Every numeric text field of the dialogs.
enum class NumericField {
    pwgapopen,          ///< Pairwise Parameters, slow group: "Gap Opening [0-100] :"
    pwgapext,           ///< Pairwise Parameters, slow group: "Gap Extension [0-100] :"
    pairgap,            ///< Pairwise Parameters, fast group: "Gap Penalty [1-500]:"
    ktuple,             ///< Pairwise Parameters, fast group: "K-Tuple Size [1-2]:"
    topdiags,           ///< Pairwise Parameters, fast group: "Top Diagonals [1-50]:"
    window,             ///< Pairwise Parameters, fast group: "Window Size [1-50]:"
    gapopen,            ///< Alignment Parameters: "Gap Opening [0-100] :"
    gapext,             ///< Alignment Parameters: "Gap Extension [0-100] :"
    maxdiv,             ///< Alignment Parameters: "Delay Divergent Sequences (%) :"
    gapdist,            ///< Gap Parameters: "Gap Separation Distance [0-100] :"
    log_min_sequences,  ///< Log File Options: "Minimum sequence number [0-999] :"
    outlen,             ///< Output Format Options: "VERALIN line width [0-1000] :"
    seed,               ///< BOOTSTRAP TREE: "Random number generator seed [1-1000] :"
    bootstrap,          ///< BOOTSTRAP TREE: "Number of bootstrap trials [1-10000] :"
};

/// How one numeric field looks and what it accepts.
struct NumericFieldInfo {
    NumericField field;
    const char* label;   ///< the label shown before the field
    int width;           ///< field width in characters
    const char* format;  ///< how the value is shown ("%.2f", "%d", "%4d", "%5d")
    bool real;           ///< real value (else integer)
    double low, high;    ///< accepted range, both ends included
};

/// The table row of `field`.
const NumericFieldInfo& numeric_field_info(NumericField field);

/// The number a field's text stands for: its leading decimal number (blanks
/// and a sign may come first); text that does not begin with a number counts
/// as 0.  Integer fields take the integer part.
double dialog_number(std::string_view text, bool real);

/// A change of the field's text: the value is stored when it lies in the
/// field's range; otherwise the parameter keeps its value (the field keeps the
/// typed text).  Returns true when the value was stored.
bool apply_numeric_field(Parameters& params, NumericField field, std::string_view text);

/// The text the field shows when its dialog opens.
std::string numeric_field_text(const Parameters& params, NumericField field);

// ---------------------------------------------------------------------------
// Popups (YES/NO-style lists of two items)
// ---------------------------------------------------------------------------

enum class DialogPopup {
    pairwise_alignments,  ///< "Pairwise Alignments :" "Fast-Approximate" (quicktree on) / "Slow-Accurate"
    negative,             ///< "Use Negative Matrix" "ON" / "OFF"
    end_gap_separation,   ///< "End Gap Separation" "ON" / "OFF" (`endgaps`)
    use_mask1,            ///< "Use profile 1 gap penalty mask" "YES" / "NO"
    use_mask2,            ///< "Use profile 2 gap penalty mask" "YES" / "NO"
    output_case,          ///< "GDE output case :" "Lower" / "Upper"
    seqnos,               ///< "VERALIN sequence numbers :" "ON" / "OFF"
    outorder,             ///< "Output order" "INPUT" (0) / "ALIGNED" (1)
    parameter_output,     ///< "Parameter output" "ON" / "OFF"
    bootlabels,           ///< "Bootstrap labels on:" "NODE" (2) / "BRANCH" (1)
};

struct DialogPopupInfo {
    DialogPopup popup;
    const char* label;
    const char* items[2];
};

const DialogPopupInfo& dialog_popup_info(DialogPopup popup);

/// Item `item` (1 or 2) chosen in `popup`: sets its parameter.  Other item
/// numbers change nothing.  Returns true when the parameter changed; for the
/// two mask popups the window then refreshes both profile displays without
/// scroll reset, for "Pairwise Alignments :" it shows the group of controls
/// of `params.quicktree` and hides the other.
bool apply_popup(Parameters& params, DialogPopup popup, int item);

/// The item (1 or 2) the popup shows for the current parameters.
int popup_item(const Parameters& params, DialogPopup popup);

/// "User-defined Penalties" ("OFF" item 1, "ON" item 2): item 2 with no
/// penalty file name first runs load_penalty_file; when the name is still
/// empty afterwards `user_penalties` stays off.  Returns the item the popup
/// must show afterwards.
int set_user_penalties(Parameters& params, int item, const FileRequest& ask);

/// The item "User-defined Penalties" shows (2 when `user_penalties` is on).
int user_penalties_item(const Parameters& params);

// ---------------------------------------------------------------------------
// Check boxes
// ---------------------------------------------------------------------------

enum class DialogCheck {
    veralin_format,      ///< Output Format Options: "VERALIN format"
    pir_format,          ///< "NBRF/PIR format"
    gcg_format,          ///< "GCG/MSF format"
    phylip_format,       ///< "PHYLIP format"
    gde_format,          ///< "GDE format"
    tree_nj,             ///< Output Tree Format Options: "VERALIN format tree"
    tree_phylip,         ///< "Phylip format tree"
    tree_dist,           ///< "Phylip distance matrix"
    gap_mask_output,     ///< Gap Penalty Mask Options, group "Output ": "Gap Penalty Mask"
};

const char* dialog_check_label(DialogCheck check);

/// The box was checked (true) or unchecked: sets its parameter.  "Gap Penalty
/// Mask" sets `mask_output_mode` to 1 (mask) when checked, 3 (none) when not.
void apply_check(Parameters& params, DialogCheck check, bool checked);

/// Whether the box shows a check mark ("Gap Penalty Mask": mode 1 or 2).
bool check_state(const Parameters& params, DialogCheck check);

// ---------------------------------------------------------------------------
// Scoring matrices: the radio group "Weight Matrix" and "Load matrix: "
// ---------------------------------------------------------------------------

/// Which dialog's matrix: Pairwise Parameters (`pwmatrix`) or Alignment
/// Parameters (`matrix`).
enum class DialogMatrix { pairwise, multiple };

/// Radio items of "Weight Matrix".
inline constexpr const char* MATRIX_ITEMS[2] = {"Identity matrix", "User defined"};

/// Radio item `item` chosen: 1 "Identity matrix" makes the kind identity and
/// the name "id" (a loaded matrix is kept for a later "User defined");
/// 2 "User defined" with no user matrix file name runs load_dialog_matrix
/// (the kind stays as it was when that fails or is cancelled), with one it
/// makes the kind file again under that name.  Returns the item the radio
/// group must show afterwards (1 identity, 2 file).
int choose_matrix(ProcessState& state, DialogMatrix which, int item, const FileRequest& ask);

/// The radio item for the slot's kind.
int matrix_item(const Parameters& params, DialogMatrix which);

/// "Load matrix: ": asks for a file; cancelling changes nothing.  The file
/// must open for reading ("Cannot find matrix file [%s]" otherwise) and read
/// as a matrix file for the current alphabet size; then it becomes the slot's
/// matrix, its name becomes the user matrix file name and the matrix name,
/// and the kind becomes file.  Returns true when a matrix was loaded.
bool load_dialog_matrix(ProcessState& state, DialogMatrix which, const FileRequest& ask);

/// The name the label next to "Load matrix: " shows.
const std::string& user_matrix_label(const Parameters& params, DialogMatrix which);

/// After a change of alphabet size: both matrices back to identity, the user
/// matrix file names forgotten, user-defined penalties off.
void reset_dialog_matrices(ProcessState& state);

// ---------------------------------------------------------------------------
// Penalty file and menu check items
// ---------------------------------------------------------------------------

/// "Load Penalty File: ": asks for a file; one that passes the penalty-file
/// check (its messages) becomes `chargapfile`, which the label then shows.
/// Returns true when it did.
bool load_penalty_file(Parameters& params, const FileRequest& ask);

/// The check marks of the two "Save Log File" items (Alignment and Trees
/// menus).
struct SaveLogMarks {
    bool alignment_menu;
    bool trees_menu;
};

/// Either "Save Log File" item set to `checked`: sets `save_log`; the window
/// shows the returned marks on both items.
SaveLogMarks set_save_log(Parameters& params, bool checked);

/// The marks both items show for the current `save_log`.
SaveLogMarks save_log_marks(const Parameters& params);

/// "Exclude positions with gaps" set to `checked`: sets `tossgaps`.
void set_tossgaps(Parameters& params, bool checked);

// ---------------------------------------------------------------------------
// Tree dialogs: DRAW TREE and BOOTSTRAP TREE
// ---------------------------------------------------------------------------

/// Which output a name field of a tree dialog names.
enum class TreeOutput { nj, phylip, dist };

/// One file name field of a tree dialog, in window order.
struct TreeNameField {
    TreeOutput output;
    std::string label;     ///< "SAVE VERALIN TREE AS :" and the like
    std::string proposed;  ///< base name of the sequence file + extension
};

/// The checks before either tree dialog opens: "No file loaded" when no
/// sequences are loaded, "Alignment has only %d sequences" with one or none.
bool tree_dialog_allowed(const Alignment& store);

/// DRAW TREE's name fields: for each tree output switched on, in the order nj
/// ("SAVE VERALIN TREE AS :", "nj"), phylip ("SAVE PHYLIP TREE AS :", "ph"),
/// dist ("SAVE DISTANCE MATRIX AS :", "dst"), proposing base name of
/// `sequence_file_name` + extension.
std::vector<TreeNameField> draw_tree_fields(const Parameters& params, const std::string& sequence_file_name);

/// BOOTSTRAP TREE's name fields: nj ("njb") and phylip ("phb") when on.
std::vector<TreeNameField> bootstrap_tree_fields(const Parameters& params, const std::string& sequence_file_name);

/// File names read from a tree dialog's fields, blanks removed.
struct TreeNames {
    std::string nj;
    std::string phylip;
    std::string dist;
    std::string last;  ///< the last name read, for the closing status line
};

/// OK pressed: the texts of `fields` (the same order, `texts[i]` the text of
/// `fields[i]`) with every white-space character removed.
TreeNames read_tree_names(std::span<const TreeNameField> fields, std::span<const std::string> texts);

/// DRAW TREE's OK after the window closed: status "Calculating tree...",
/// the phylogenetic tree with these names (the batch `tree` operation), then
/// status "Tree %s created" with the last name.  False when the tree
/// operation stopped (already reported; no "created" line then).
bool draw_tree(ProcessState& state, const TreeNames& names);

/// BOOTSTRAP TREE's OK: status "Bootstrapping tree...", the bootstrap with
/// these names (the batch `bootstrap` operation), then "Bootstrap tree %s
/// created" with the last name; false as for draw_tree.
bool bootstrap_trees(ProcessState& state, const TreeNames& names);

// ---------------------------------------------------------------------------
// Dialog layouts: the controls of each parameter dialog in window order
// ---------------------------------------------------------------------------

/// The seven parameter and output-option dialogs.
enum class DialogId {
    pairwise,            ///< "Pairwise Parameters"
    multiple,            ///< "Alignment Parameters"
    gaps,                ///< "Gap Parameters"
    log_file,            ///< "Log File Options"
    gap_mask,            ///< "Gap Penalty Mask Options"
    output_format,       ///< "Output Format Options"
    output_tree_format,  ///< "Output Tree Format Options"
};

enum class ControlKind {
    close_button,       ///< "CLOSE": removes the window
    group,              ///< a group box titled `text`; the controls after it belong to it
    label,              ///< a plain label `text`
    field,              ///< numeric field `field`: apply_numeric_field / numeric_field_text
    popup,              ///< popup `popup`: apply_popup / popup_item
    check_box,          ///< check box `check`: apply_check / check_state
    weight_matrix,      ///< radio group "Weight Matrix" of `matrix`: choose_matrix / matrix_item
    load_matrix,        ///< button "Load matrix: " and its file name label: load_dialog_matrix / user_matrix_label
    user_penalties,     ///< popup "User-defined Penalties" "OFF"/"ON": set_user_penalties / user_penalties_item
    load_penalty_file,  ///< button "Load Penalty File: " and its label: load_penalty_file / `chargapfile`
};

/// Which "Pairwise Parameters" group a control belongs to: both groups sit at
/// the same place and only the one of the current `quicktree` is shown.
enum class PairwiseGroup { always, slow, fast };

/// One control of a dialog.  Only the member that `kind` names is used.
struct DialogControl {
    ControlKind kind;
    const char* text = nullptr;  ///< title of a group or label
    NumericField field = NumericField::pwgapopen;
    DialogPopup popup = DialogPopup::pairwise_alignments;
    DialogCheck check = DialogCheck::veralin_format;
    DialogMatrix matrix = DialogMatrix::pairwise;
    PairwiseGroup shown = PairwiseGroup::always;
};

/// A dialog: the menu item that opens it, its window title and its controls
/// in window order.
struct DialogLayout {
    DialogId id;
    const char* menu_item;
    const char* title;
    std::span<const DialogControl> controls;
};

const DialogLayout& dialog_layout(DialogId id);

/// Whether `control` is shown for the current parameters (the pairwise
/// groups follow `quicktree`).
bool control_shown(const DialogControl& control, const Parameters& params);

// ---------------------------------------------------------------------------
// Help windows
// ---------------------------------------------------------------------------

/// The Help menu's items in menu order with the keys of their sections.
struct HelpMenuItem {
    const char* label;
    char key;
};

/// General, Input & Output Files, ..., Command Line Parameters, References.
std::span<const HelpMenuItem> help_menu_items();

/// The text a help window shows for Help menu item `item` (0-based in
/// help_menu_items order), read from `help_file`: every line of the section
/// without its trailing control characters and blanks, lines beginning with
/// '<' left out, each followed by "\r\n", stopping before a line that would
/// make the text longer than 50000 characters.  Nothing after the error
/// "Problem with HELP routines\n" (no such item), "Cannot find help file",
/// "Cannot open help file [%s]" or "No help found in help file".
std::optional<std::string> help_window_text(int item, const std::string& help_file);

/// The same from the program's help file: "veralin.hlp" in the current
/// directory, else the installed copy.
std::optional<std::string> help_window_text(int item);

/// The count of open help windows: at most two at a time.
class HelpWindowCount {
public:
    /// True (and counted) when another window may open; otherwise the error
    /// "Too many help windows" and false.
    bool open();
    /// A help window closed.
    void closed();
    int count() const { return open_; }
private:
    int open_ = 0;
};

}  // namespace veralin
