// The editor window's state and commands without the toolkit.
//
// EditorState holds what the window shows (mode, the three displays, font,
// toggles, selection anchors); EditorView is what the commands ask of the
// window (draw, set bars, enable items, lay out, quit), implemented by the
// toolkit layer (editor/window) and by a recording fake in the tests.  Every
// command is a free function over an EditorContext: the process state, the
// editor state and the view.
//
// Contents: EditorMode, Control, BarKind, EditorState, EditorView,
// EditorContext; start_editor, refresh_display, refresh_mode_displays,
// update_names_bars, update_sequence_bars, switch_mode, change_font_size,
// change_alphabet, set_lock_scroll, run_menu_entry, menu_flag, quit_request;
// scrolling and selection handlers; log_row_selection, log_column_selection;
// strip_blanks.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "editor/display.h"
#include "editor/edit_commands.h"
#include "editor/file_commands.h"
#include "editor/menus.h"
#include "editor/parameter_dialogs.h"
#include "editor/test_mode.h"
#include "operations/state.h"
#include "quality/colors.h"
#include "quality/quality.h"

namespace veralin {

enum class EditorMode { multiple = 1, profile = 2 };

/// The controls of the window's top row.
enum class Control { mode, font_size, word_length, lock_scroll };

/// The scroll bars of a display.
enum class BarKind { vertical, names, sequence };

/// The window's title: "Veralin" and the version.
inline constexpr const char* EDITOR_TITLE = "Veralin(1.1)";

/// Font sizes offered by "Font Size:".
inline constexpr std::array<int, 5> FONT_SIZES = {8, 10, 12, 14, 18};

/// Pointer anchor of a drag: where the button went down and where it is now.
struct DragAnchor {
    int anchor = -1;
    int last = -1;
};

struct EditorState {
    EditorMode editor_mode = EditorMode::multiple;
    std::array<AlignmentDisplay, 3> displays;  ///< multiple, profile 1, profile 2
    int current_display = MULTIPLE_DISPLAY;    ///< target of edit commands
    int font_size_index = 1;                   ///< into FONT_SIZES
    FontMetrics font;                          ///< of the display font
    bool lock_scroll = false;
    bool show_exceptional = false;
    bool show_segments = false;
    ColorState colors;              ///< colour table and rules, background colouring, the Colors menu's choice
    QualityParameters quality;      ///< the Score Parameters and Low-Scoring Segments settings
    std::array<PanelQuality, 3> panel_quality;  ///< quality results of each display's sequence panel
    FileDialogSettings file_dialogs;  ///< the save and PostScript dialogs' settings
    int reading_profile = 0;        ///< profile number new files are read as (0 plain)
    CutBuffer cut;                  ///< the Edit menu's cut buffer
    bool realign_end_gaps = true;   ///< the range dialog's "Realign Segment End Gap Penalties" (ON)
    bool busy = false;              ///< an alignment runs: menus, dialogs and the script wait
    DragAnchor row_anchor;          ///< names-panel drag
    DragAnchor column_anchor;       ///< sequence-panel drag
    int drag_display = -1;          ///< display of the drag in progress
    std::string status;             ///< the status line's text
    bool built = false;             ///< the window is complete (resizes count)
    TestMode test;                  ///< the test log and script
    HelpWindowCount help_windows;   ///< open help windows (at most two)

    AlignmentDisplay& display(int id) { return displays[static_cast<std::size_t>(id)]; }
    const AlignmentDisplay& display(int id) const { return displays[static_cast<std::size_t>(id)]; }
    bool profile_mode() const { return editor_mode == EditorMode::profile; }
};

/// What the commands ask of the window.  Drawing reads the panel states.
class EditorView {
public:
    virtual ~EditorView() = default;
    /// Redraws both panels of display `id`.
    virtual void draw_display(int id) = 0;
    /// Redraws the names panel's rows of display `id`.
    virtual void draw_names_rows(int id) = 0;
    /// Redraws the sequence rows of display `id` (`how` allows a one-row scroll).
    virtual void draw_sequence_rows(int id, VerticalScroll how) = 0;
    /// Redraws the whole sequence panel of display `id`.
    virtual void draw_sequence_panel(int id) = 0;
    /// Sets one scroll bar; `shown` false hides it.
    virtual void set_bar(int id, BarKind bar, const BarSetting& setting, bool shown) = 0;
    /// Lays the window out for `mode` and shows its displays (and the Lock
    /// Scroll box in profile mode); the panel states get their new sizes.
    virtual void show_mode(EditorMode mode, int rows1, int rows2) = 0;
    /// Enables or disables menu entry `index`.
    virtual void set_entry_enabled(int index, bool enabled) = 0;
    /// Checks or unchecks check item `index`.
    virtual void set_entry_checked(int index, bool checked) = 0;
    /// Shows `value` in a control: popup item (1-based) or check box state.
    virtual void set_control(Control control, int value) = 0;
    /// The measures of the Courier display font of `size` points, now selected.
    virtual FontMetrics select_display_font(int size) = 0;
    /// Asks the toolkit to end the event loop.
    virtual void quit() = 0;
    /// Shows `EditorState::status` on the status line now: a long run shows
    /// its information lines a few times a second, and its last one when it
    /// ends.
    virtual void show_status() {}
};

/// What every command works on.
struct EditorContext {
    ProcessState& process;
    EditorState& editor;
    EditorView& view;
    const MenuHandlerTable* handlers = nullptr;
};

/// Initial mode (profile when profile 1 is loaded), check marks, controls,
/// enabling, and the first refresh of the mode's displays with scroll reset.
void start_editor(EditorContext& ctx);

/// Rebuilds display `id` from store sequences first+1..last+1, draws it and
/// updates the bars (`reset_scroll` returns to the first row and column).
void refresh_display(EditorContext& ctx, int id, int first, int last, bool reset_scroll);

/// Refreshes the displays of the current mode from the store.
void refresh_mode_displays(EditorContext& ctx, bool reset_scroll);

/// Sets the names panels' horizontal bars of the current mode's displays.
void update_names_bars(EditorContext& ctx, bool reset);
/// Sets the sequence panels' horizontal bars and the vertical bars, with the
/// shared bar of Lock Scroll in profile mode.
void update_sequence_bars(EditorContext& ctx, bool reset);

/// The mode popup: to multiple or profile mode, with `freeze_gaps`.
void switch_mode(EditorContext& ctx, EditorMode mode);
/// "Font Size:" popup with item index 0..4.
void change_font_size(EditorContext& ctx, int index);
/// "Word Length:" popup with value 1..6; asks first when sequences are loaded.
void change_alphabet(EditorContext& ctx, int value);
/// "Lock Scroll" check box.
void set_lock_scroll(EditorContext& ctx, bool on);

/// Runs menu entry `index` as a click does: logs "menu <path>", toggles a
/// check item, then calls its handler or reports that it is not built yet.
void run_menu_entry(EditorContext& ctx, int index);

/// The current value of a check item's flag.
bool menu_flag(const EditorContext& ctx, CheckFlag flag);

/// Shows every check item's flag on its menu item.
void show_menu_marks(EditorContext& ctx);

/// Quit and the close box: asks about unsaved displays; true when the
/// program may end (then the view has been asked to quit).
bool quit_request(EditorContext& ctx);

/// Scroll bar handlers (value `v`).
void scroll_vertical(EditorContext& ctx, int id, int v);
void scroll_names(EditorContext& ctx, int id, int v);
void scroll_sequence(EditorContext& ctx, int id, int v);

/// Names panel mouse: button down at height `y` from the panel's top, drag, release.
void names_press(EditorContext& ctx, int id, int y, bool shift);
void names_drag(EditorContext& ctx, int id, int y);
void names_release(EditorContext& ctx, int id);
/// Sequence panel mouse: button down at `x` from the panel's left, drag, release.
void sequence_press(EditorContext& ctx, int id, int x, bool shift);
void sequence_drag(EditorContext& ctx, int id, int x);
void sequence_release(EditorContext& ctx, int id);

/// Logs the row selection and the column range of display `id`
/// ("select rows <display> <first> <last>" or "... none").
void log_row_selection(EditorContext& ctx, int id);
void log_column_selection(EditorContext& ctx, int id);

/// The menu commands built here: Quit, Background Coloring, Show
/// Exceptional Activities.
std::span<const MenuBinding> editor_menu_bindings();

/// Removes every white-space character from a typed file name.
std::string strip_blanks(std::string_view name);

}  // namespace veralin
