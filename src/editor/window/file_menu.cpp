// The File menu on the toolkit: the load commands with the file-open
// dialog, the save dialog ("SAVE SEQUENCES", "SAVE PROFILE") and the
// PostScript dialog ("WRITE POSTSCRIPT FILE").  The work is done by
// editor/file_commands.h and editor/panel_results.h; this file builds the
// dialogs and forwards their controls.
//
// Contents: the window side of the load commands; the save dialog; the
// PostScript dialog; the binding table.
#include "editor/window/file_menu.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "editor/editor_state.h"
#include "editor/file_commands.h"
#include "editor/panel_results.h"
#include "editor/window/dialogs.h"

namespace veralin {

namespace {

// The enumerator's own value is the index given to editor.display() and the drawing calls, so the
// order of DisplayId has to follow the order of the displays.
int display_index(DisplayId display) { return static_cast<int>(display); }

// What the load commands ask of the window.
class LoadWindow : public FileCommandWindow {
public:
    // Keeps a reference to the context, so the object must not outlive it; the menu handlers below
    // each make one on the stack for a single command.
    explicit LoadWindow(EditorContext& ctx) : ctx_(ctx) {}
    // Cancel is turned into an empty string, because the return type has no other way to say that
    // no file was chosen.
    std::string choose_file() override {
        std::optional<std::string> name = ask_input_file(ctx_);
        return name ? strip_blanks(*name) : std::string();
    }
    // The row count is zeroed before the redraw, so the redraw already sees an empty list; the
    // stored names themselves are not erased here.
    void clear_names(DisplayId display) override {
        const int id = display_index(display);
        ctx_.editor.display(id).names.row_count = 0;
        ctx_.view.draw_names_rows(id);
    }
    // Both ends from display_range are shifted down by one for refresh_display, so sequences 1..5
    // are passed as 0..4.
    void refresh(DisplayId display, bool reset_scroll) override {
        int first = 0, last = -1;
        display_range(ctx_.process.store, display, first, last);
        refresh_display(ctx_, display_index(display), first - 1, last - 1, reset_scroll);
    }
    void empty_cut_buffer() override { ctx_.editor.cut.clear(); }
private:
    EditorContext& ctx_;
};

// The window object dies when this handler returns, so the command has to finish with it before
// returning.
void load_sequences_item(EditorContext& ctx) {
    LoadWindow w(ctx);
    load_sequences_command(ctx.process, w);
}

void append_sequences_item(EditorContext& ctx) {
    LoadWindow w(ctx);
    append_sequences_command(ctx.process, w);
}

void load_profile1_item(EditorContext& ctx) {
    LoadWindow w(ctx);
    load_profile1_command(ctx.process, w);
}

void load_profile2_item(EditorContext& ctx) {
    LoadWindow w(ctx);
    load_profile2_command(ctx.process, w);
}

// ---------------------------------------------------------------------------
// Save dialog

constexpr const char* FORMAT_LABEL = "Format";
// Each label constant both builds its control and finds it again in the actions, so rewording one
// here keeps the two in step.
constexpr const char* CASE_LABEL = "GDE output case :";
constexpr const char* NUMBERS_LABEL = "VERALIN sequence numbers :";
constexpr const char* SAVE_FROM_LABEL = "Save from :";
// The PostScript dialog uses the same text for its own field; the two don't clash because a label
// is looked up within one dialog.
constexpr const char* SAVE_TO_LABEL = "to :";

// Button n stands for entry n-1 of ALIGNMENT_FORMATS, so this order must match that table and the
// enumerators.
const std::vector<std::string> FORMAT_BUTTONS = {"VERALIN", "NBRF/PIR", "GCG/MSF", "PHYLIP", "GDE"};

// The format of radio button `value` (1..5).
AlignmentFormat format_of(int value) {
    // choice() gives 0 when nothing is found; without this test, 0 - 1 would become a huge index.
    if (value < 1 || value > ALIGNMENT_FORMAT_COUNT) return AlignmentFormat::veralin;
    return ALIGNMENT_FORMATS[static_cast<std::size_t>(value - 1)];
}

// Inverse of format_of as long as the table follows the enumerators: value 2 gives button 3, which
// reads entry 2.
int button_of(AlignmentFormat format) { return static_cast<int>(format) + 1; }

void open_save_dialog(EditorContext& ctx, DisplayId display) {
    const Alignment& store = ctx.process.store;
    if (!display_loaded(store, display)) return;
    // Both profiles share one title, so opening the save dialog for profile 2 closes one still
    // open for profile 1.
    const std::string title = display == DisplayId::multiple ? "SAVE SEQUENCES" : "SAVE PROFILE";
    if (Dialog* open = find_dialog(title)) open->close();
    FileDialogSettings& settings = ctx.editor.file_dialogs;
    const Parameters& params = ctx.process.params;
    // The prompt is the file name field's label and also its lookup key. The actions capture it by
    // value because they run after this function has returned.
    const std::string prompt = save_prompt(display);

    Dialog& d = open_dialog(ctx, title);
    d.radio_group(FORMAT_LABEL, FORMAT_BUTTONS, button_of(settings.save_format),
                  [prompt](Dialog& self, EditorContext& c) {
                      const AlignmentFormat format = format_of(self.choice(FORMAT_LABEL));
                      // The file name now in the field goes in and the name to show comes back, so
                      // text the user typed is the starting point. set_text runs no action, so
                      // this cannot trigger itself.
                      self.set_text(prompt, save_format_chosen(c.editor.file_dialogs, format, self.text(prompt)));
                  });
    d.popup(CASE_LABEL, {"Lower", "Upper"}, params.output_upper ? 2 : 1, [](Dialog& self, EditorContext& c) {
        c.process.params.output_upper = self.choice(CASE_LABEL) == 2;
    });
    // ON is the first item here, so true maps to 1, whereas in the case popup above true maps to
    // 2.
    d.popup(NUMBERS_LABEL, {"ON", "OFF"}, params.seqnos ? 1 : 2, [](Dialog& self, EditorContext& c) {
        c.process.params.seqnos = self.choice(NUMBERS_LABEL) == 1;
    });
    // The action runs on every change, so half-typed numbers are parsed too: typing 120 into an
    // emptied field passes 1, 12 and then 120.
    d.text_field(SAVE_FROM_LABEL, format_text("%5d", settings.save_from), 5, [](Dialog& self, EditorContext& c) {
        parse_save_range(self.text(SAVE_FROM_LABEL), c.editor.file_dialogs.save_from);
    });
    d.text_field(SAVE_TO_LABEL, format_text("%5d", settings.save_to), 5, [](Dialog& self, EditorContext& c) {
        parse_save_range(self.text(SAVE_TO_LABEL), c.editor.file_dialogs.save_to);
    });
    // No action is needed, since the name is read from the field when OK is pressed or the format
    // changes.
    d.text_field(prompt, save_dialog_file_name(settings, store, display), 35, nullptr);
    d.button("  OK  ", [display, prompt](Dialog& self, EditorContext& c) {
        // A reference to the display's own flag, so whatever save_dialog_ok does to it reaches the
        // editor state.
        bool& modified = c.editor.display(display_index(display)).modified;
        // A false result leaves the dialog open with its entries intact, so the user can correct
        // them and press OK again.
        if (save_dialog_ok(c.process, c.editor.file_dialogs, display, self.text(prompt), modified)) self.close();
    });
    // Only closes the window; case and numbering choices were stored when they were made, and they
    // stay.
    d.button("CANCEL", [](Dialog& self, EditorContext&) { self.close(); });
    d.show();
}

void save_sequences_item(EditorContext& ctx) { open_save_dialog(ctx, DisplayId::multiple); }
void save_profile1_item(EditorContext& ctx) { open_save_dialog(ctx, DisplayId::profile1); }
void save_profile2_item(EditorContext& ctx) { open_save_dialog(ctx, DisplayId::profile2); }

// ---------------------------------------------------------------------------
// PostScript dialog

constexpr const char* POSTSCRIPT_TITLE = "WRITE POSTSCRIPT FILE";
constexpr const char* COLOUR_FILE_LABEL = "PS Colors File :";
constexpr const char* PAGE_SIZE_LABEL = "Page Size";
constexpr const char* ORIENTATION_LABEL = "Orientation";
constexpr const char* FROM_LABEL = "Print from position :";
constexpr const char* TO_LABEL = "to :";
constexpr const char* BLOCK_LABEL = "Use block length :";

// A YES/NO popup of the dialog and the setting it shows.
struct YesNo {
    const char* label;
    // A pointer to member, so one loop can build all these popups and each action can reach its
    // setting in the live state.
    bool PostscriptSettings::*setting;
};

constexpr YesNo YES_NO[] = {
    {"Print Header :", &PostscriptSettings::header},
    {"Print Quality Curve :", &PostscriptSettings::quality_curve},
    {"Print Ruler :", &PostscriptSettings::ruler},
    {"Print Sequence Numbers :", &PostscriptSettings::sequence_numbers},
    {"Resize to fit page:", &PostscriptSettings::resize},
};

// Page size or orientation changed: the block length follows the page.
void page_changed(Dialog& self, EditorContext& c) {
    // Bound to both popups, so it reads both choices whichever one changed.
    PostscriptSettings& ps = c.editor.file_dialogs.postscript;
    const PageSize size = self.choice(PAGE_SIZE_LABEL) == 2 ? PageSize::a3 : PageSize::a4;
    const Orientation orientation =
        self.choice(ORIENTATION_LABEL) == 2 ? Orientation::portrait : Orientation::landscape;
    // The field's own parsing action does not run for set_text; the number shown is the one
    // postscript_page_chosen returns.
    self.set_text(BLOCK_LABEL, format_text("%d", postscript_page_chosen(ps, size, orientation)));
}

void open_postscript_dialog(EditorContext& ctx, DisplayId display) {
    const Alignment& store = ctx.process.store;
    if (!display_loaded(store, display)) return;
    // All three displays share this title, so at most one PostScript dialog is open, tied to the
    // display it was opened for.
    if (Dialog* open = find_dialog(POSTSCRIPT_TITLE)) open->close();
    PostscriptSettings& ps = ctx.editor.file_dialogs.postscript;
    // Has to come before the controls are built, because they take their initial values from ps.
    postscript_dialog_opened(ps, store, display);
    const std::string prompt = postscript_prompt(display);

    Dialog& d = open_dialog(ctx, POSTSCRIPT_TITLE);
    d.text_field(prompt, postscript_dialog_file_name(store, display), 35, nullptr);
    d.text_field(COLOUR_FILE_LABEL, ps.colour_file, 35, nullptr);
    d.popup(PAGE_SIZE_LABEL, {"A4", "A3"}, ps.page_size == PageSize::a3 ? 2 : 1, page_changed);
    d.popup(ORIENTATION_LABEL, {"LANDSCAPE", "PORTRAIT"}, ps.orientation == Orientation::portrait ? 2 : 1,
            page_changed);
    for (const YesNo& yn : YES_NO)
        d.popup(yn.label, {"YES", "NO"}, ps.*yn.setting ? 1 : 2, [yn](Dialog& self, EditorContext& c) {
            // yn is captured as a copy of the table entry, so the action does not depend on the
            // loop variable.
            c.editor.file_dialogs.postscript.*yn.setting = self.choice(yn.label) == 1;
        });
    d.text_field(FROM_LABEL, format_text("%5d", ps.from), 5, [](Dialog& self, EditorContext& c) {
        parse_postscript_field(self.text(FROM_LABEL), c.editor.file_dialogs.postscript.from);
    });
    d.text_field(TO_LABEL, format_text("%5d", ps.to), 5, [](Dialog& self, EditorContext& c) {
        parse_postscript_field(self.text(TO_LABEL), c.editor.file_dialogs.postscript.to);
    });
    d.text_field(BLOCK_LABEL, format_text("%5d", ps.block_length), 5, [](Dialog& self, EditorContext& c) {
        parse_postscript_field(self.text(BLOCK_LABEL), c.editor.file_dialogs.postscript.block_length);
    });
    // The dialog stays open after OK, so the user can change settings and write again; CLOSE ends
    // it.
    d.button("  OK  ", [display, prompt](Dialog& self, EditorContext& c) {
        EditorState& ed = c.editor;
        // Gathered at each press, not when the dialog opens, so colour and display changes made in
        // between are used.
        const PostscriptInput input = postscript_input(ed.display(display_index(display)), ed.colors,
                                                       c.process.store.name_width, ed.show_exceptional,
                                                       ed.show_segments);
        postscript_dialog_ok(c.process.store, ed.file_dialogs.postscript, input, self.text(prompt),
                             self.text(COLOUR_FILE_LABEL), print_colour_loader(ed.colors));
    });
    d.button("CLOSE", [](Dialog& self, EditorContext&) { self.close(); });
    d.show();
}

void postscript_alignment_item(EditorContext& ctx) { open_postscript_dialog(ctx, DisplayId::multiple); }
void postscript_profile1_item(EditorContext& ctx) { open_postscript_dialog(ctx, DisplayId::profile1); }
void postscript_profile2_item(EditorContext& ctx) { open_postscript_dialog(ctx, DisplayId::profile2); }

constexpr MenuBinding FILE_BINDINGS[] = {
    {"File/Load Sequences", load_sequences_item},
    {"File/Append Sequences", append_sequences_item},
    {"File/Save Sequences as...", save_sequences_item},
    {"File/Load Profile 1", load_profile1_item},
    {"File/Load Profile 2", load_profile2_item},
    {"File/Save Profile 1 as...", save_profile1_item},
    {"File/Save Profile 2 as...", save_profile2_item},
    {"File/Write Alignment as PostScript", postscript_alignment_item},
    {"File/Write Profile 1 as PostScript", postscript_profile1_item},
    {"File/Write Profile 2 as PostScript", postscript_profile2_item},
};

}  // namespace

// The span owns nothing; it stays valid because the table has static storage.
std::span<const MenuBinding> file_menu_bindings() { return FILE_BINDINGS; }

}  // namespace veralin
