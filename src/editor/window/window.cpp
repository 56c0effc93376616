// The editor window on the toolkit: builds the widgets, forwards every
// callback to the toolkit-free commands (editor_state.h), draws the panels
// from their states, shows messages, and runs the test script.
//
// Contents: EditorWindow (the EditorView of the toolkit) with its build,
// layout and drawing; the callbacks; WindowSink (messages in the window);
// the script runner; run_editor.
#include <vibrant.h>
extern "C" {
#include <vibmain.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/messages.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/edit_bindings.h"
#include "editor/window/align_dialogs.h"
#include "editor/window/commands.h"
#include "editor/window/dialogs.h"
#include "editor/window/file_menu.h"
#include "editor/window/parameter_windows.h"
#include "editor/window/quality_menu.h"

namespace veralin {

void* open_display_probe();
void close_display_probe(void* probe);
void wake_event_loop();

namespace {

class EditorWindow;

// What a widget's extra pointer leads back to.
struct WidgetRef {
    EditorWindow* window = nullptr;
    int display = 0;
    int part = 0;  // PanelKind for panels, BarKind for bars, entry index for items
};

struct DisplayWidgets {
    GrouP group = nullptr;
    BaR vbar = nullptr, names_bar = nullptr, sequence_bar = nullptr;
    PaneL names = nullptr, sequences = nullptr;
    WidgetRef names_ref, sequences_ref, vbar_ref, names_bar_ref, sequence_bar_ref;
};

constexpr int MARGIN = 10;       // window edge to the widgets
constexpr int CONTROL_GAP = 20;  // between the controls of the top row
constexpr int PROFILE_GAP = 10;  // between the two profile displays
constexpr int QUALITY_STRIP = 51;

void set_rgb(int r, int g, int b) {
    SelectColor(static_cast<Uint1>(r), static_cast<Uint1>(g), static_cast<Uint1>(b));
}

// Fills the pixels left..right-1 x top..bottom-1.  The toolkit's PaintRect
// also fills a rect's right column and bottom row, so the rect given to it
// ends one pixel in: a cell, a row band or a range fills exactly its own
// pixels and none of the next cell's, row's or panel's.
void paint(int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    RecT r;
    LoadRect(&r, static_cast<Int2>(left), static_cast<Int2>(top), static_cast<Int2>(right - 1),
             static_cast<Int2>(bottom - 1));
    PaintRect(&r);
}

// A panel's pixels as a rect whose right and bottom lie just past them, the
// way paint() takes its bounds.  (ObjectRect gives the panel's last column
// and row as right and bottom.)
RecT panel_area(PaneL p) {
    RecT r;
    ObjectRect(p, &r);
    ++r.right;
    ++r.bottom;
    return r;
}

void text_at(std::string_view text, int x, int baseline) {
    std::string s(text);
    PaintStringEx(s.data(), static_cast<Int2>(x), static_cast<Int2>(baseline));
}

void panel_draw_callback(PaneL p);

// The panel whose own click, drag or release callback is running, if any,
// and the other panels asked to redraw meanwhile.
PaneL active_panel = nullptr;
std::vector<PaneL> deferred_panels;

// Redraws a panel.  Inside the panel's own callbacks the toolkit has set up
// drawing into it, so it is drawn at once; anywhere else (bars, menus, the
// script's timer) neither direct drawing nor invalidating reaches the panel
// in this toolkit build, so it is unmapped and mapped again, which makes the
// toolkit expose and draw it.
//
// The direct draw runs unclipped: the panel's own X window already bounds
// it.  A clip to the panel's ObjectRect would be one pixel short: the rect's
// right and bottom are the panel's last column and row (PaintRect fills
// them), but ClipRect leaves them out, so those two lines would keep what an
// earlier draw put there (a selection band's end as a stray line at the
// panel's right edge).
//
// Other panels asked to redraw during a panel's callback are mapped again
// only when the callback ends: once another panel has been mapped, the
// toolkit no longer draws into the active one, and its own change would not
// show (a click into a profile's names, which first unselects the other
// profile's rows, left the clicked row unmarked).
void redraw(PaneL p) {
    if (!p || !Visible(p)) return;
    if (p == active_panel) {
        WindoW saved = SavePort(p);
        ResetClip();
        panel_draw_callback(p);
        RestorePort(saved);
        return;
    }
    if (active_panel) {
        if (std::find(deferred_panels.begin(), deferred_panels.end(), p) == deferred_panels.end())
            deferred_panels.push_back(p);
        return;
    }
    Hide(p);
    Show(p);
}

// Marks the panel of a running callback for redraw(); the outermost one
// redraws the deferred panels when the callback ends.
struct ActivePanel {
    explicit ActivePanel(PaneL p) : previous(active_panel) { active_panel = p; }
    ActivePanel(const ActivePanel&) = delete;
    ActivePanel& operator=(const ActivePanel&) = delete;
    ~ActivePanel() {
        active_panel = previous;
        if (previous) return;
        std::vector<PaneL> panels;
        panels.swap(deferred_panels);
        for (PaneL p : panels) redraw(p);
    }
    PaneL previous;
};

class EditorWindow : public EditorView {
public:
    EditorContext* ctx = nullptr;
    WindoW window = nullptr;
    std::vector<IteM> items;            // by menu entry; nullptr for separators and markers
    std::vector<WidgetRef> item_refs;
    PopuP mode_popup = nullptr, font_popup = nullptr, word_popup = nullptr;
    ButtoN lock_box = nullptr;
    PrompT status = nullptr;
    std::array<DisplayWidgets, 3> widgets;
    FonT display_font = nullptr;
    int names_width = 0;                // names panel width (fixed)
    int panels_top = 0;                 // top of the display area
    int below = 0;                      // kept under the displays: bar, status line, margins
    int status_height = 0;

    EditorState& ed() { return ctx->editor; }

    // --- EditorView -------------------------------------------------------
    void draw_display(int id) override {
        redraw(widgets[id].names);
        redraw(widgets[id].sequences);
    }
    void draw_names_rows(int id) override { redraw(widgets[id].names); }
    // The whole panel is drawn again even for a one-row scroll: moving the
    // pixels is not reliable outside the panel's own callbacks.
    void draw_sequence_rows(int id, VerticalScroll) override { redraw(widgets[id].sequences); }
    void draw_sequence_panel(int id) override { redraw(widgets[id].sequences); }

    void set_bar(int id, BarKind bar, const BarSetting& s, bool shown) override {
        BaR b = bar == BarKind::vertical ? widgets[id].vbar
              : bar == BarKind::names    ? widgets[id].names_bar
                                         : widgets[id].sequence_bar;
        CorrectBarMax(b, s.max);
        CorrectBarPage(b, std::max(1, s.page), std::max(1, s.page));
        CorrectBarValue(b, s.value);
        if (shown) SafeShow(b);
        else SafeHide(b);
    }

    void show_mode(EditorMode mode, int rows1, int rows2) override {
        if (mode == EditorMode::multiple) {
            SafeHide(widgets[PROFILE1_DISPLAY].group);
            SafeHide(widgets[PROFILE2_DISPLAY].group);
            SafeHide(lock_box);
            layout_multiple();
        } else {
            SafeHide(widgets[MULTIPLE_DISPLAY].group);
            layout_profiles(rows1, rows2);
            SafeShow(lock_box);
        }
    }

    void set_entry_enabled(int index, bool enabled) override {
        if (IteM i = items[static_cast<std::size_t>(index)]) {
            if (enabled) Enable(i);
            else Disable(i);
        }
    }
    void set_entry_checked(int index, bool checked) override {
        if (IteM i = items[static_cast<std::size_t>(index)]) SetStatus(i, checked ? TRUE : FALSE);
    }
    void set_control(Control control, int value) override {
        switch (control) {
            case Control::mode: SetValue(mode_popup, static_cast<Int2>(value)); break;
            case Control::font_size: SetValue(font_popup, static_cast<Int2>(value)); break;
            case Control::word_length: SetValue(word_popup, static_cast<Int2>(value)); break;
            case Control::lock_scroll: SetStatus(lock_box, value ? TRUE : FALSE); break;
        }
    }
    FontMetrics select_display_font(int size) override {
        char spec[64];
        std::snprintf(spec, sizeof spec, "%s,%d,%c", "courier", size, 'm');
        display_font = ParseFont(spec);
        SelectFont(display_font);
        FontMetrics m;
        m.char_width = std::max<int>(1, CharWidth('A'));
        m.line_height = std::max<int>(1, LineHeight());
        m.ascent = Ascent();
        m.descent = Descent();
        return m;
    }
    void quit() override { QuitProgram(); }
    void show_status() override {
        if (status) SetTitle(status, ed().status.data());
        Update();
    }

    // --- building -----------------------------------------------------------
    void build();
    void build_menus();
    void build_controls();
    void build_display(int id, int sequence_width, int height);
    void place_display(int id, int top, int sequence_width, int height);
    void layout_multiple();
    void layout_profiles(int rows1, int rows2);
    void window_size(int& width, int& height) {
        RecT r;
        ObjectRect(window, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    int sequence_width_for(int window_width) {
        return std::max(4 * ed().font.char_width, window_width - MARGIN - vScrollBarWidth - names_width - MARGIN);
    }
    void place_status(int top) {
        RecT r;
        LoadRect(&r, MARGIN, static_cast<Int2>(top), static_cast<Int2>(MARGIN + 500),
                 static_cast<Int2>(top + status_height));
        SetPosition(status, &r);
    }

    // --- drawing --------------------------------------------------------------
    void draw_names(int id, PaneL p);
    void draw_sequences(int id, PaneL p);

private:
    static void SafeShow(Handle h) {
        if (h && !Visible(h)) Show(h);
    }
    static void SafeHide(Handle h) {
        if (h && Visible(h)) Hide(h);
    }
};

// --- callbacks ----------------------------------------------------------------

WidgetRef* ref_of(Handle h) { return static_cast<WidgetRef*>(GetObjectExtra(h)); }

void menu_item_callback(IteM i) {
    if (WidgetRef* ref = ref_of(i)) run_menu_entry(*ref->window->ctx, ref->part);
}

void close_callback(WindoW w) {
    if (auto* win = static_cast<EditorWindow*>(GetObjectExtra(w))) quit_request(*win->ctx);
}

void resize_callback(WindoW w) {

    auto* win = static_cast<EditorWindow*>(GetObjectExtra(w));
    if (!win || !win->ctx || !win->ed().built) return;
    EditorContext& ctx = *win->ctx;
    if (ctx.editor.profile_mode()) {
        win->layout_profiles(ctx.editor.display(PROFILE1_DISPLAY).names.row_count,
                             ctx.editor.display(PROFILE2_DISPLAY).names.row_count);
        win->draw_display(PROFILE1_DISPLAY);
        win->draw_display(PROFILE2_DISPLAY);
    } else {
        win->layout_multiple();
        win->draw_display(MULTIPLE_DISPLAY);
    }
    update_names_bars(ctx, true);
    update_sequence_bars(ctx, true);
}

EditorWindow* window_of_control(Handle h) { return static_cast<EditorWindow*>(GetObjectExtra(h)); }

void mode_callback(PopuP p) {
    if (EditorWindow* win = window_of_control(p))
        switch_mode(*win->ctx, GetValue(p) == 2 ? EditorMode::profile : EditorMode::multiple);
}

void font_callback(PopuP p) {
    if (EditorWindow* win = window_of_control(p)) change_font_size(*win->ctx, GetValue(p) - 1);
}

void word_callback(PopuP p) {
    if (EditorWindow* win = window_of_control(p)) change_alphabet(*win->ctx, GetValue(p));
}

void lock_callback(ButtoN b) {
    if (EditorWindow* win = window_of_control(b)) set_lock_scroll(*win->ctx, GetStatus(b) != FALSE);
}

void bar_callback(BaR b, GraphiC, Int4 value, Int4) {
    WidgetRef* ref = ref_of(b);
    if (!ref) return;
    EditorContext& ctx = *ref->window->ctx;
    switch (static_cast<BarKind>(ref->part)) {
        case BarKind::vertical: scroll_vertical(ctx, ref->display, value); break;
        case BarKind::names: scroll_names(ctx, ref->display, value); break;
        case BarKind::sequence: scroll_sequence(ctx, ref->display, value); break;
    }
}

void panel_draw_callback(PaneL p) {
    WidgetRef* ref = ref_of(p);
    if (!ref) return;
    if (ref->part == static_cast<int>(PanelKind::names)) ref->window->draw_names(ref->display, p);
    else ref->window->draw_sequences(ref->display, p);
}

void panel_point(PaneL p, PoinT pt, int& x, int& y) {
    RecT r;
    ObjectRect(p, &r);
    x = pt.x - r.left;
    y = pt.y - r.top;
}

void panel_click(PaneL p, PoinT pt) {
    WidgetRef* ref = ref_of(p);
    if (!ref) return;
    ActivePanel active(p);
    int x = 0, y = 0;
    panel_point(p, pt, x, y);
    EditorContext& ctx = *ref->window->ctx;
    if (ref->part == static_cast<int>(PanelKind::names)) names_press(ctx, ref->display, y, shftKey != FALSE);
    else sequence_press(ctx, ref->display, x, shftKey != FALSE);
}

void panel_drag(PaneL p, PoinT pt) {
    WidgetRef* ref = ref_of(p);
    if (!ref) return;
    ActivePanel active(p);
    int x = 0, y = 0;
    panel_point(p, pt, x, y);
    EditorContext& ctx = *ref->window->ctx;
    if (ref->part == static_cast<int>(PanelKind::names)) names_drag(ctx, ref->display, y);
    else sequence_drag(ctx, ref->display, x);
}

void panel_release(PaneL p, PoinT pt) {
    WidgetRef* ref = ref_of(p);
    if (!ref) return;
    ActivePanel active(p);
    panel_drag(p, pt);
    EditorContext& ctx = *ref->window->ctx;
    if (ref->part == static_cast<int>(PanelKind::names)) names_release(ctx, ref->display);
    else sequence_release(ctx, ref->display);
}

// --- building -------------------------------------------------------------------

void EditorWindow::build_menus() {
    auto entries = menu_entries();
    items.assign(entries.size(), nullptr);
    item_refs.assign(entries.size(), WidgetRef{});
    std::vector<MenU> menus;
    for (const char* title : menu_titles()) menus.push_back(PulldownMenu(window, const_cast<char*>(title)));
    auto menu_of = [&](const char* title) {
        auto titles = menu_titles();
        for (std::size_t m = 0; m < titles.size(); ++m)
            if (std::strcmp(titles[m], title) == 0) return menus[m];
        return menus[0];
    };
    MenU submenu = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        MenU m = submenu ? submenu : menu_of(e.menu);
        item_refs[i] = WidgetRef{this, 0, static_cast<int>(i)};
        switch (e.kind) {
            case MenuEntryKind::separator: SeparatorItem(m); break;
            case MenuEntryKind::submenu_begin: submenu = SubMenu(menu_of(e.menu), const_cast<char*>(e.label)); break;
            case MenuEntryKind::submenu_end: submenu = nullptr; break;
            case MenuEntryKind::command:
                items[i] = CommandItem(m, const_cast<char*>(e.label), menu_item_callback);
                break;
            case MenuEntryKind::check:
                items[i] = StatusItem(m, const_cast<char*>(e.label), menu_item_callback);
                break;
        }
        if (items[i]) SetObjectExtra(items[i], &item_refs[i], nullptr);
    }
}

void EditorWindow::build_controls() {
    GrouP row = HiddenGroup(window, 10, 0, nullptr);
    SetGroupSpacing(row, CONTROL_GAP, 0);
    mode_popup = PopupList(row, TRUE, mode_callback);
    PopupItem(mode_popup, const_cast<char*>("Multiple Alignment Mode"));
    PopupItem(mode_popup, const_cast<char*>("Profile Alignment Mode"));
    SetObjectExtra(mode_popup, this, nullptr);
    StaticPrompt(row, const_cast<char*>("Font Size:"), 0, popupMenuHeight, systemFont, 'l');
    font_popup = PopupList(row, TRUE, font_callback);
    for (int size : FONT_SIZES) {
        std::string s = std::to_string(size);
        PopupItem(font_popup, s.data());
    }
    SetObjectExtra(font_popup, this, nullptr);
    StaticPrompt(row, const_cast<char*>("Word Length:"), 0, popupMenuHeight, systemFont, 'l');
    word_popup = PopupList(row, TRUE, word_callback);
    for (int n = 1; n <= 6; ++n) {
        std::string s = std::to_string(n);
        PopupItem(word_popup, s.data());
    }
    SetObjectExtra(word_popup, this, nullptr);
    lock_box = CheckBox(row, const_cast<char*>("Lock Scroll"), lock_callback);
    SetObjectExtra(lock_box, this, nullptr);
    RecT r;
    ObjectRect(row, &r);
    panels_top = r.bottom + MARGIN;
}

void EditorWindow::build_display(int id, int sequence_width, int height) {
    DisplayWidgets& w = widgets[id];
    w.group = HiddenGroup(window, 0, 0, nullptr);
    SetGroupMargins(w.group, 0, 0);
    SetGroupSpacing(w.group, 0, 0);
    w.vbar = ScrollBar4(w.group, 0, 5, bar_callback);
    w.names = AutonomousPanel4(w.group, static_cast<Int2>(names_width), static_cast<Int2>(height), panel_draw_callback,
                               nullptr, nullptr, 0, nullptr, nullptr);
    w.sequences = AutonomousPanel4(w.group, static_cast<Int2>(sequence_width), static_cast<Int2>(height),
                                   panel_draw_callback, nullptr, nullptr, 0, nullptr, nullptr);
    w.names_bar = ScrollBar4(w.group, 5, 0, bar_callback);
    w.sequence_bar = ScrollBar4(w.group, 5, 0, bar_callback);
    w.names_ref = {this, id, static_cast<int>(PanelKind::names)};
    w.sequences_ref = {this, id, static_cast<int>(PanelKind::sequences)};
    w.vbar_ref = {this, id, static_cast<int>(BarKind::vertical)};
    w.names_bar_ref = {this, id, static_cast<int>(BarKind::names)};
    w.sequence_bar_ref = {this, id, static_cast<int>(BarKind::sequence)};
    SetObjectExtra(w.names, &w.names_ref, nullptr);
    SetObjectExtra(w.sequences, &w.sequences_ref, nullptr);
    SetObjectExtra(w.vbar, &w.vbar_ref, nullptr);
    SetObjectExtra(w.names_bar, &w.names_bar_ref, nullptr);
    SetObjectExtra(w.sequence_bar, &w.sequence_bar_ref, nullptr);
    SetPanelClick(w.names, panel_click, panel_drag, nullptr, panel_release);
    SetPanelClick(w.sequences, panel_click, panel_drag, nullptr, panel_release);
    for (BaR b : {w.vbar, w.names_bar, w.sequence_bar}) {
        CorrectBarPage(b, 1, 1);
        CorrectBarMax(b, 0);
    }
    init_display(ed().display(id), id, ed().font, ctx->process.store.alphabet.size, names_width, sequence_width, height);
}

// Gives a panel `width` x `height` pixels from (left, top).  A panel placed
// at a rect also covers the rect's right column and bottom row (a bar placed
// at the same rect does not), so its rect ends one pixel in; placed at the
// bars' rects the names panel would lie over the sequence panel's first
// column and both panels over their bars' top row.
void place_panel(PaneL p, int left, int top, int width, int height) {
    RecT r;
    LoadRect(&r, static_cast<Int2>(left), static_cast<Int2>(top), static_cast<Int2>(left + width - 1),
             static_cast<Int2>(top + height - 1));
    SetPosition(p, &r);
}

// Places the five widgets of display `id` with its panels' top at `top`.
void EditorWindow::place_display(int id, int top, int sequence_width, int height) {
    DisplayWidgets& w = widgets[id];
    const int x0 = MARGIN;
    const int names_left = x0 + vScrollBarWidth;
    const int seq_left = names_left + names_width;
    RecT r;
    LoadRect(&r, static_cast<Int2>(x0), static_cast<Int2>(top), static_cast<Int2>(names_left),
             static_cast<Int2>(top + height));
    SetPosition(w.vbar, &r);
    place_panel(w.names, names_left, top, names_width, height);
    place_panel(w.sequences, seq_left, top, sequence_width, height);
    LoadRect(&r, static_cast<Int2>(names_left), static_cast<Int2>(top + height), static_cast<Int2>(seq_left),
             static_cast<Int2>(top + height + hScrollBarHeight));
    SetPosition(w.names_bar, &r);
    LoadRect(&r, static_cast<Int2>(seq_left), static_cast<Int2>(top + height),
             static_cast<Int2>(seq_left + sequence_width), static_cast<Int2>(top + height + hScrollBarHeight));
    SetPosition(w.sequence_bar, &r);
    AlignmentDisplay& d = ed().display(id);
    const int alphabet = ctx->process.store.alphabet.size;
    panel_geometry(d.names, ed().font, alphabet, names_width, height);
    panel_geometry(d.sequences, ed().font, alphabet, sequence_width, height);
}

void EditorWindow::layout_multiple() {
    int width = 0, height = 0;
    window_size(width, height);
    const int panel_height = height - panels_top - below;
    if (panel_height < 60) {
        SafeHide(widgets[MULTIPLE_DISPLAY].group);
        SafeHide(status);
        return;
    }
    const int seq_width = sequence_width_for(width);
    place_display(MULTIPLE_DISPLAY, panels_top, seq_width, panel_height);
    place_status(panels_top + panel_height + hScrollBarHeight + MARGIN);
    SafeShow(widgets[MULTIPLE_DISPLAY].group);
    SafeShow(status);
}

void EditorWindow::layout_profiles(int rows1, int rows2) {
    int width = 0, height = 0;
    window_size(width, height);
    const int available = height - panels_top - below - hScrollBarHeight - PROFILE_GAP;
    if (available < 120) {
        SafeHide(widgets[PROFILE1_DISPLAY].group);
        SafeHide(widgets[PROFILE2_DISPLAY].group);
        SafeHide(status);
        return;
    }
    const ProfileHeights h = profile_heights(available, rows1, rows2);
    const int seq_width = sequence_width_for(width);
    place_display(PROFILE1_DISPLAY, panels_top, seq_width, h.profile1);
    const int top2 = panels_top + h.profile1 + hScrollBarHeight + PROFILE_GAP;
    place_display(PROFILE2_DISPLAY, top2, seq_width, h.profile2);
    place_status(top2 + h.profile2 + hScrollBarHeight + MARGIN);
    SafeShow(widgets[PROFILE1_DISPLAY].group);
    SafeShow(widgets[PROFILE2_DISPLAY].group);
    SafeShow(status);
}

void EditorWindow::build() {
    EditorState& state = ed();
    state.font = select_display_font(FONT_SIZES[static_cast<std::size_t>(state.font_size_index)]);
    const int cw = state.font.char_width;
    const int lh = state.font.line_height;
    names_width = 22 * cw;
    int sequence_width = 62 * cw + 2;
    const int screen_width = screenRect.right - screenRect.left;
    const int screen_height = screenRect.bottom - screenRect.top;
    if (screen_width - names_width < sequence_width) sequence_width = std::max(10 * cw, screen_width - names_width);
    const int multiple_height = std::min((20 + 1 + 1) * lh + 52, screen_height);
    const int profile_height = std::min((8 + 1) * lh + 52, screen_height);

    window = DocumentWindow(-50, -20, -10, -10, const_cast<char*>(EDITOR_TITLE), close_callback, resize_callback);
    SetObjectExtra(window, this, nullptr);
    build_menus();
    build_controls();
    for (int id = 0; id < 3; ++id)
        build_display(id, sequence_width, id == MULTIPLE_DISPLAY ? multiple_height : profile_height);
    SelectFont(systemFont);
    status_height = std::max<int>(stdLineHeight, 16);
    status = StaticPrompt(window, const_cast<char*>(""), 500, static_cast<Int2>(status_height), systemFont, 'l');
    below = hScrollBarHeight + MARGIN + status_height + MARGIN;

    // The window holds the larger of the two layouts at their built sizes.
    const int display_height = std::max(multiple_height, 2 * profile_height + hScrollBarHeight + PROFILE_GAP);
    place_display(MULTIPLE_DISPLAY, panels_top, sequence_width, multiple_height);
    place_display(PROFILE1_DISPLAY, panels_top, sequence_width, profile_height);
    place_display(PROFILE2_DISPLAY, panels_top + profile_height + hScrollBarHeight + PROFILE_GAP, sequence_width,
                  profile_height);
    place_status(panels_top + display_height + hScrollBarHeight + MARGIN);
    for (int id = 0; id < 3; ++id) Hide(widgets[id].group);
    RealizeWindow(window);
    RecT wr;
    ObjectRect(window, &wr);
    const int width = MARGIN + vScrollBarWidth + names_width + sequence_width + MARGIN;
    const int height = panels_top + display_height + below;
    LoadRect(&wr, wr.left, wr.top, static_cast<Int2>(wr.left + width), static_cast<Int2>(wr.top + height));
    SetPosition(window, &wr);
}

// --- drawing ----------------------------------------------------------------------

void EditorWindow::draw_names(int id, PaneL p) {
    const AlignmentDisplay& d = ed().display(id);
    const PanelState& np = d.names;
    const RecT r = panel_area(p);
    SelectFont(display_font);
    set_rgb(255, 255, 255);
    paint(r.left, r.top, r.right, r.bottom);
    const int lh = np.line_height, cw = np.char_width;
    const int band_top = r.top + np.descent + 1;
    if (np.row_count <= 0) {
        if (d.paste_position) {
            set_rgb(0, 0, 0);
            paint(r.left, band_top, r.right, band_top + lh);
        }
        return;
    }
    // Header and footer bands with their labels.
    const int header_top = r.top + 1 + np.descent / 2;
    const int footer_top = header_top + (np.seq_rows + np.header_rows) * lh + np.ascent / 2;
    set_rgb(220, 220, 220);
    paint(r.left, header_top, r.right, header_top + np.header_rows * lh);
    paint(r.left, footer_top, r.right, footer_top + np.footer_rows * lh);
    set_rgb(0, 0, 0);
    for (int h = 0; h < static_cast<int>(np.header_text.size()); ++h)
        text_at(np.header_text[h], r.left + 6 * cw, header_top + h * lh + np.ascent);
    for (int f = 0; f < static_cast<int>(np.footer_text.size()); ++f)
        text_at(np.footer_text[f], r.left + 6 * cw, footer_top + f * lh + np.ascent);
    // Rows: number in grey, then the name.
    const int last = std::min(np.row_count, np.top_row + np.seq_rows);
    for (int row = np.top_row; row < last; ++row) {
        const int top = r.top + (np.header_rows + row - np.top_row) * lh + np.descent + 1;
        const bool selected = np.selected_rows[row] != 0;
        if (selected) {
            set_rgb(0, 0, 0);
            paint(r.left, top, r.right, top + lh);
        }
        set_rgb(127, 127, 127);
        text_at(row_label(row, np.row_count), r.left + cw, top + np.ascent);
        const std::string& name = np.names[row];
        if (np.left_col < static_cast<int>(name.size())) {
            selected ? set_rgb(255, 255, 255) : set_rgb(0, 0, 0);
            text_at(std::string_view(name).substr(np.left_col, np.cols), r.left + 6 * cw, top + np.ascent);
        }
    }
}

void EditorWindow::draw_sequences(int id, PaneL p) {
    const EditorState& state = ed();
    const PanelState& sp = state.display(id).sequences;
    const RecT r = panel_area(p);
    SelectFont(display_font);
    set_rgb(255, 255, 255);
    paint(r.left, r.top, r.right, r.bottom);
    if (sp.row_count <= 0) return;
    const int lh = sp.line_height, cw = sp.char_width, cell = sp.cell_width;
    const int a = sp.alphabet;
    const int first_col = sp.left_col;
    const int last_col = std::min(sp.max_len, sp.left_col + sp.cols);  // exclusive
    auto cell_left = [&](int c) { return r.left + cw + (c - first_col) * cell; };
    auto cells_text = [&](const std::string& text, int c) {
        return std::string_view(text).substr(static_cast<std::size_t>(c) * a, static_cast<std::size_t>(a));
    };

    const int header_top = r.top + 1 + sp.descent / 2;
    const int footer_top = header_top + (sp.seq_rows + sp.header_rows) * lh + sp.ascent / 2;
    set_rgb(220, 220, 220);
    paint(r.left, header_top, r.right, header_top + sp.header_rows * lh);
    paint(r.left, footer_top, r.right, footer_top + sp.footer_rows * lh);
    set_rgb(0, 0, 0);
    auto draw_band = [&](const std::vector<std::string>& texts, int top) {
        for (int h = 0; h < static_cast<int>(texts.size()); ++h)
            if (last_col > first_col)
                text_at(std::string_view(texts[h]).substr(static_cast<std::size_t>(first_col) * a,
                                                          static_cast<std::size_t>(last_col - first_col) * a),
                        cell_left(first_col), top + h * lh + sp.ascent);
    };
    draw_band(sp.header_text, header_top);
    draw_band(sp.footer_text, footer_top);

    // Quality curve in the bottom strip.
    if (!sp.column_scores.empty() && sp.cols > 0 && last_col > first_col) {
        set_rgb(0, 0, 0);
        const int bottom = r.bottom - 1;
        const int x0 = r.left + cw + static_cast<int>(std::lround(cell / 2.0));
        for (int c = first_col; c < last_col; ++c) {
            const int score = c < static_cast<int>(sp.column_scores.size()) ? sp.column_scores[c] : 0;
            const int x = x0 + (c - first_col) * cell;
            const int y = bottom - static_cast<int>(std::lround(score * 50 / 100.0));
            if (c == first_col) MoveTo(static_cast<Int2>(x), static_cast<Int2>(y));
            else LineTo(static_cast<Int2>(x), static_cast<Int2>(y));
        }
    }

    // Sequence rows.
    const int rows_top = r.top + sp.header_rows * lh + sp.descent + 1;
    const bool range_visible = sp.has_range() && sp.range_end >= first_col && sp.range_start < last_col;
    if (range_visible) {
        set_rgb(220, 220, 220);
        const int from = std::max(sp.range_start, first_col), to = std::min(sp.range_end, last_col - 1);
        paint(cell_left(from), rows_top, cell_left(to + 1), rows_top + sp.seq_rows * lh);
    }
    const int last_row = std::min(sp.row_count, sp.top_row + sp.seq_rows);
    for (int row = sp.top_row; row < last_row; ++row) {
        const int top = rows_top + (row - sp.top_row) * lh;
        for (int c = first_col; c < last_col; ++c) {
            const std::size_t at = static_cast<std::size_t>(row) * sp.max_len + c;
            const int x = cell_left(c);
            const bool in_range = sp.has_range() && c >= sp.range_start && c <= sp.range_end;
            int entry = at < sp.colour_index.size() ? sp.colour_index[at] : 0;
            if (entry >= state.colors.color_count || entry >= MAX_COLORS) entry = 0;
            const RgbEntry& colour = state.colors.rgb_index[static_cast<std::size_t>(entry)];
            const int cr = colour.screen_red, cg = colour.screen_green, cb = colour.screen_blue;
            std::string_view word = cells_text(sp.row_text[row], c);
            if (state.show_segments && at < sp.segment_marks.size() && sp.segment_marks[at] >= 1) {
                set_rgb(63, 63, 63);
                paint(x, top, x + cell, top + lh);
                set_rgb(255, 255, 255);
            } else if (state.show_exceptional && at < sp.exceptional.size() && sp.exceptional[at] == 1) {
                set_rgb(150, 150, 150);
                paint(x, top, x + cell, top + lh);
                set_rgb(255, 255, 255);
            } else if (!state.colors.background_colouring) {
                set_rgb(cr, cg, cb);
            } else if (in_range) {
                set_rgb(0, 0, 0);
            } else {
                set_rgb(cr, cg, cb);
                paint(x, top, x + cell, top + lh);
                set_rgb(0, 0, 0);
            }
            text_at(word, x, top + sp.ascent);
        }
    }
}

// --- messages in the window ---------------------------------------------------------

// Errors and warnings in message boxes, questions as Yes/No boxes, information
// lines on the status line; under a script boxes are logged and answered from
// the queue instead of shown.
class WindowSink : public MessageSink {
public:
    explicit WindowSink(EditorWindow& w) : win_(w) {}
    void fatal(std::string_view text) override {
        log("error", text);
        if (!scripted()) box(MSG_ERROR, text);
        else std::fwrite(text.data(), 1, text.size(), stdout);
    }
    void error(std::string_view text) override {
        log("error", text);
        if (!scripted()) box(MSG_ERROR, text);
    }
    void warning(std::string_view text) override {
        log("warning", text);
        if (!scripted()) box(MSG_OK, text);
    }
    void info(std::string_view text) override {
        win_.ed().status = std::string(text);
        log("status", text);
        if (!win_.ed().busy) {
            win_.show_status();
            return;
        }
        // During an alignment the lines come by the thousand each second (a
        // line per pair), and drawing each one costs a round trip to the
        // display: the status line follows a few times a second instead, and
        // the run's last line is shown when it ends (press_align).  The window
        // keeps answering: pending events are handled here, on the toolkit's
        // thread (menus, dialogs and the script wait for the end of the run,
        // see EditorState::busy).
        const auto now = std::chrono::steady_clock::now();
        if (now - shown_ < STATUS_INTERVAL) return;
        shown_ = now;
        win_.show_status();
        for (int n = 0; n < 200 && EventAvail(); ++n) ProcessAnEvent();
    }
    void notice(std::string_view text) override {
        log("message", text);
        if (!scripted()) box(MSG_OK, text);
    }
    void print(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    char question(std::string_view text) override {
        TestMode& t = win_.ed().test;
        bool yes = true;
        if (t.scripted) {
            if (t.answers.empty()) t.script_error();
            yes = t.answers.front();
            t.answers.pop_front();
        } else {
            std::string s(text);
            yes = Message(MSG_YN, "%s", s.c_str()) != ANS_NO;
        }
        t.log.line("question", std::string(text) + (yes ? " -> yes" : " -> no"));
        return yes ? 'y' : 'n';
    }
private:
    static constexpr std::chrono::milliseconds STATUS_INTERVAL{40};
    bool scripted() const { return win_.ed().test.scripted; }
    void log(const char* kind, std::string_view text) { win_.ed().test.log.line(kind, text); }
    static void box(Int2 key, std::string_view text) {
        std::string s(text);
        Message(key, "%s", s.c_str());
    }
    EditorWindow& win_;
    std::chrono::steady_clock::time_point shown_{};  // when a run's line was last drawn
};

// --- the test script ------------------------------------------------------------------

bool visible_in_mode(const EditorState& ed, int id) {
    return ed.profile_mode() ? id != MULTIPLE_DISPLAY : id == MULTIPLE_DISPLAY;
}

void run_control_line(EditorWindow& win, const ScriptLine& l) {
    TestMode& t = win.ed().test;
    auto choose_popup = [&](PopuP p, const std::vector<std::string>& labels, void (*callback)(PopuP)) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == l.value) {
                SetValue(p, static_cast<Int2>(i + 1));
                callback(p);
                return;
            }
        t.script_error();
    };
    if (l.target == "Mode") {
        choose_popup(win.mode_popup, {"Multiple Alignment Mode", "Profile Alignment Mode"}, mode_callback);
    } else if (l.target == "Font Size:") {
        std::vector<std::string> sizes;
        for (int s : FONT_SIZES) sizes.push_back(std::to_string(s));
        choose_popup(win.font_popup, sizes, font_callback);
    } else if (l.target == "Word Length:") {
        choose_popup(win.word_popup, {"1", "2", "3", "4", "5", "6"}, word_callback);
    } else if (l.target == "Lock Scroll") {
        if ((l.value != "on" && l.value != "off") || !Visible(win.lock_box)) t.script_error();
        SetStatus(win.lock_box, l.value == "on" ? TRUE : FALSE);
        lock_callback(win.lock_box);
    } else {
        t.script_error();
    }
}

void run_select_line(EditorWindow& win, const ScriptLine& l) {
    EditorContext& ctx = *win.ctx;
    TestMode& t = win.ed().test;
    const int id = display_from_name(l.target);
    if (!visible_in_mode(win.ed(), id)) t.script_error();
    AlignmentDisplay& d = win.ed().display(id);
    if (l.kind == ScriptLine::Kind::select_rows) {
        if (l.none) {
            std::fill(d.names.selected_rows.begin(), d.names.selected_rows.end(), 0);
            win.draw_names_rows(id);
            log_row_selection(ctx, id);
            return;
        }
        if (l.first > d.names.row_count || l.last > d.names.row_count) t.script_error();
        names_press(ctx, id, row_y(d.names, l.first - 1), false);
        names_drag(ctx, id, row_y(d.names, l.last - 1));
        names_release(ctx, id);
        return;
    }
    PanelState& sp = d.sequences;
    if (l.none) {
        sp.range_start = sp.range_end = -1;
        win.draw_sequence_rows(id, VerticalScroll::full);
        log_column_selection(ctx, id);
        return;
    }
    auto visible = [&](int c) { return c >= sp.left_col && c < std::min(sp.max_len, sp.left_col + sp.cols); };
    if (!visible(l.first - 1) || !visible(l.last - 1)) t.script_error();
    sequence_press(ctx, id, column_x(sp, l.first - 1), false);
    sequence_drag(ctx, id, column_x(sp, l.last - 1));
    sequence_release(ctx, id);
}

void run_scroll_line(EditorWindow& win, const ScriptLine& l) {
    TestMode& t = win.ed().test;
    const int id = display_from_name(l.target);
    if (!visible_in_mode(win.ed(), id)) t.script_error();
    DisplayWidgets& w = win.widgets[id];
    BaR bar = l.part == "rows" ? w.vbar : l.part == "names" ? w.names_bar : w.sequence_bar;
    if (!Visible(bar)) t.script_error();
    const int value = std::clamp<int>(l.first, 0, GetBarMax(bar));
    CorrectBarValue(bar, value);
    bar_callback(bar, nullptr, value, value);
}

void run_script_line(EditorWindow& win, const std::string& raw) {
    EditorContext& ctx = *win.ctx;
    TestMode& t = win.ed().test;
    const ScriptLine l = parse_script_line(raw);
    t.current_line = l.text;
    using K = ScriptLine::Kind;
    switch (l.kind) {
        case K::blank: return;
        case K::invalid: t.script_error();
        case K::menu: {
            const int index = find_menu_entry(l.target);
            if (index < 0) t.script_error();
            IteM item = win.items[static_cast<std::size_t>(index)];
            if (!item || !Enabled(item)) t.script_error();
            if (menu_entries()[index].kind == MenuEntryKind::check) SetStatus(item, GetStatus(item) ? FALSE : TRUE);
            run_menu_entry(ctx, index);
            return;
        }
        case K::control: run_control_line(win, l); return;
        case K::answer: t.answers.push_back(l.value == "yes"); return;
        case K::file:
            if (l.cancel) t.files.emplace_back(std::nullopt);
            else t.files.emplace_back(l.value);
            return;
        case K::field:
        case K::choose:
        case K::press: {
            Dialog* d = top_dialog();
            bool done = false;
            if (d && l.kind == K::field) done = d->script_field(l.target, l.value);
            if (d && l.kind == K::choose) done = d->script_choose(l.target, l.value);
            if (d && l.kind == K::press) done = d->script_press(l.target);
            if (!done) t.script_error();
            return;
        }
        case K::select_rows:
        case K::select_columns: run_select_line(win, l); return;
        case K::scroll: run_scroll_line(win, l); return;
    }
}

// The script runs from the event loop: a timer callback carries out one line
// per tick, so every line meets the window as a click would and the events
// it causes are processed before the next line.
EditorWindow* script_window = nullptr;
std::size_t script_next = 0;

void script_tick() {
    EditorWindow* win = script_window;
    if (!win || QuittingProgram() || win->ed().busy) return;
    TestMode& t = win->ed().test;
    collect_closed_dialogs();
    if (script_next < t.script.size()) run_script_line(*win, t.script[script_next++]);
    if (script_next >= t.script.size()) {
        script_window = nullptr;
        Metronome(nullptr);
        t.current_line.clear();
        t.log.line("script-done", "");
    }
    // The loop waits for an X event before it sees a quit asked here.  The
    // event goes to the current window: make that the main one, since the
    // last dialog drawn in may be gone already.
    if (QuittingProgram()) {
        UseWindow(win->window);
        wake_event_loop();
    }
}

void start_script(EditorWindow& win) {
    script_window = &win;
    script_next = 0;
    Metronome(script_tick);
}

}  // namespace

int run_editor(ProcessState& state, const TreeRequests&) {
    void* probe = open_display_probe();
    if (!probe) {
        print("Cannot open the editor window: no display (set DISPLAY, or run with /batch).\n");
        return 1;
    }
    EditorState editor;
    if (!editor.test.start_from_environment()) {
        close_display_probe(probe);
        return 1;
    }

#if defined(__SANITIZE_ADDRESS__)
    // The toolkit (X, Xt, Motif) keeps allocations it never frees; the leak
    // check of a sanitizer build would turn every session into a failure.
    __lsan_disable();
#endif
    char program[] = "veralin";
    char* argv[] = {program, nullptr};
    Nlm_VibMainPrelude(1, argv);
    close_display_probe(probe);

    EditorWindow win;
    MenuHandlerTable handlers;
    handlers.add(editor_menu_bindings());
    handlers.add(window_menu_bindings());
    handlers.add(parameter_window_bindings());
    handlers.add(file_menu_bindings());
    handlers.add(quality_menu_bindings());
    handlers.add(edit_menu_bindings());
    handlers.add(align_menu_bindings());
    EditorContext ctx{state, editor, win, &handlers};
    win.ctx = &ctx;
    WindowSink sink(win);
    MessageSink* previous = set_message_sink(&sink);

    win.build();
    start_editor(ctx);
    Show(win.window);
    Select(win.window);
    editor.built = true;
    if (editor.test.scripted) start_script(win);
    ProcessEvents();
    Metronome(nullptr);

    close_all_dialogs();
    set_message_sink(previous);
    Remove(win.window);
    Nlm_VibMainFinale(1, argv);
    return 0;
}

}  // namespace veralin
