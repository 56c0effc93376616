// Dialog windows, file dialogs and the script's reach into them.
//
// A Dialog is a fixed (non-resizable) window built row by row from labelled
// controls.  Every control is registered under its label, so the test
// script's "field <label>=<text>", "choose <label>=<item>" and
// "press <label>" lines reach the open dialog through the same actions a
// click does, and opening and closing are logged as "dialog-open <title>" and
// "dialog-close <title>".  The toolkit stays inside dialogs.cpp: this header
// names no toolkit type.
//
// Usage (a handler bound in window/commands.cpp):
//
//     void gap_dialog(EditorContext& ctx) {
//         Dialog& d = open_dialog(ctx, "Gap Parameters");
//         d.text_field("Gap Opening [0-100] :", format_text("%.2f", ctx.process.params.gapopen), 6,
//                      [](Dialog& d, EditorContext& ctx) {
//                          ctx.process.params.gapopen = std::atof(d.text("Gap Opening [0-100] :").c_str());
//                      });
//         d.popup("End Gap Separation", {"ON", "OFF"}, 2, nullptr);
//         d.button("CLOSE", [](Dialog& d, EditorContext&) { d.close(); });
//         d.show();
//     }
//
// The dialog lives until close() (or its close box); its settings are
// applied by the controls' actions, which run on every change.  Labels are
// compared with leading and trailing spaces removed; a slider is registered
// under the label it was made with, whatever set_label shows later, and the
// script's "field <label>=<n>" moves it to position n.
//
// Contents: DialogAction, Dialog, open_dialog, top_dialog; ask_input_file,
// ask_output_file; run_dialog_script_line.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_state.h"

namespace veralin {

class Dialog;

/// Runs when a control changes or a button is pressed.
using DialogAction = std::function<void(Dialog&, EditorContext&)>;

class Dialog {
public:
    /// Use open_dialog().
    Dialog(EditorContext& ctx, std::string title);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    /// Starts a new row of controls (each control starts its own row anyway;
    /// buttons added one after another share a row).
    void row();
    /// A static text line.
    void label(const std::string& text);
    /// The label, then a single-line text field `width` characters wide.
    void text_field(const std::string& label, const std::string& initial, int width, DialogAction on_change);
    /// The label, then a popup list; `selected` is 1-based.
    void popup(const std::string& label, const std::vector<std::string>& items, int selected, DialogAction on_change);
    /// A group titled `title` holding one radio button per item; `selected` is 1-based.
    void radio_group(const std::string& title, const std::vector<std::string>& items, int selected,
                     DialogAction on_change);
    /// A check box.
    void check_box(const std::string& label, bool checked, DialogAction on_change);
    /// A push button.
    void button(const std::string& label, DialogAction on_press);
    /// A push button with a text field to its right, both found by `label`:
    /// "press <label>" presses the button, "field <label>=<text>" types
    /// into the field.
    void button_field(const std::string& label, const std::string& initial, int width, DialogAction on_press);
    /// A push button `label` with, at its right, a label `width` pixels wide
    /// showing `text` (a file name); set_label() changes that text.
    void button_with_note(const std::string& label, const std::string& text, int width, DialogAction on_press);
    /// A read-only text area `columns` characters wide and `rows` lines high.
    void text_area(const std::string& text, int columns, int rows);

    /// Starts a framed group titled `title`: the controls added up to
    /// end_group() go inside it.  Returns the group's number for show_group().
    int begin_group(const std::string& title);
    void end_group();
    /// Starts a place where the groups begun up to end_stack() all sit at the
    /// same spot (the caller shows one at a time with show_group()).
    void begin_stack();
    void end_stack();
    /// Shows or hides group `group`.
    void show_group(int group, bool shown);

    /// Runs once when the dialog closes (OK, CLOSE or its close box).
    void on_close(std::function<void()> action);
    /// A slider: the label (shown as `shown`, which set_label may change
    /// later) above a horizontal bar of positions 0..max at `position`.  The
    /// action runs when it moves; slider_position() gives the position.
    void slider(const std::string& label, const std::string& shown, int max, int position, DialogAction on_change);
    /// Shows `text` as the label of the control registered as `label`.
    void set_label(std::string_view label, const std::string& text);

    /// Shows the window and logs "dialog-open <title>".
    void show();
    /// Logs "dialog-close <title>" and removes the window (safe inside an action).
    void close();

    const std::string& title() const { return title_; }
    bool open() const { return open_; }

    /// The text of the field after `label` ("" when none).
    std::string text(std::string_view label) const;
    /// The selected item (1-based) of the popup or radio group `label` (0 when none).
    int choice(std::string_view label) const;
    /// The state of the check box `label`.
    bool checked(std::string_view label) const;
    /// The position of the slider `label` (0 when none).
    int slider_position(std::string_view label) const;
    /// Sets the text of a field without running its action.
    void set_text(std::string_view label, const std::string& text);
    /// Selects item `selected` (1-based) of a popup or radio group without
    /// running its action.
    void set_choice(std::string_view label, int selected);
    /// Sets the check box `label` without running its action.
    void set_checked(std::string_view label, bool checked);

    // What the test script does, through the same actions as a click.
    /// Types `text` into the field after `label`, or moves the slider
    /// `label` to the position `text` (a number, clamped to the bar); false
    /// when there is no such control.
    bool script_field(std::string_view label, const std::string& text);
    /// Selects `item` in the popup or radio group `label` (for a check box:
    /// "on" or "off"); false when either is missing.
    bool script_choose(std::string_view label, std::string_view item);
    /// Presses the button `label` (a check box toggles); false when missing.
    bool script_press(std::string_view label);

    struct Control;
private:
    friend class DialogCallbacks;
    /// The first control labelled `label` whose kind is in `kinds` (a bit
    /// per kind; a button and the field after it may share a label).
    Control* find(std::string_view label, unsigned kinds = ~0u) const;
    Control& add(int kind, const std::string& label);
    /// A push button `label` in `group` that runs `on_press`.
    Control& add_button(void* group, const std::string& label, DialogAction on_press);
    void* parent() const;

    EditorContext& ctx_;
    std::string title_;
    void* window_ = nullptr;         // the toolkit window
    void* row_ = nullptr;            // the group of the current row
    std::vector<void*> parents_;     // open groups and stacks, innermost last
    std::vector<void*> groups_;      // every group begun, by number
    std::function<void()> on_close_;
    bool buttons_row_ = false;       // the current row holds buttons
    bool open_ = false;
    std::vector<std::unique_ptr<Control>> controls_;
};

/// A new dialog titled `title`, owned by the window; build it, then show().
Dialog& open_dialog(EditorContext& ctx, const std::string& title);

/// The dialog opened last that is still open, or nullptr.
Dialog* top_dialog();

/// The open dialog titled `title`, or nullptr (to bring a dialog to front
/// instead of opening it twice).
Dialog* find_dialog(std::string_view title);

/// The file-open dialog: a path, or nothing on Cancel.  Logged as
/// "file-dialog -> <path>" or "file-dialog -> cancel"; under a script the
/// answer comes from its file queue (an empty queue is a script error).
std::optional<std::string> ask_input_file(EditorContext& ctx);
/// The same for a file to write, offering `suggested`.
std::optional<std::string> ask_output_file(EditorContext& ctx, const std::string& suggested);

/// Frees dialogs closed since the last call (the event loop calls this).
void collect_closed_dialogs();

/// Closes every open dialog (the window is going away).
void close_all_dialogs();

}  // namespace veralin
