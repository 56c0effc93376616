// Dialog windows and file dialogs: see dialogs.h.
//
// Contents: the controls and their toolkit callbacks; Dialog; the registry
// of open dialogs; the file dialogs.
#include "editor/window/dialogs.h"

#include <vibrant.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace veralin {

namespace {

// The values serve as shift counts in bit(), so each kind must stay distinct and smaller than the
// number of bits in an unsigned.
enum ControlKind { TEXT_FIELD, POPUP, RADIO, CHECK, BUTTON, SLIDER };

// Turns a kind into a mask for find(): bit(POPUP) | bit(RADIO) is 2 | 4 = 6, which accepts either
// kind.
constexpr unsigned bit(int kind) { return 1u << kind; }

}  // namespace

// What the dialog remembers of one control. The toolkit handle carries a raw pointer back to it,
// so a Control must keep its address and live as long as its window.
struct Dialog::Control {
    Dialog* dialog = nullptr;
    int kind = BUTTON;
    std::string label;
    // Popup and radio items in display order; the toolkit's value for items[i] is i + 1.
    std::vector<std::string> items;
    // May be empty; fire() then does nothing, as with fields that are only read when a button is
    // pressed.
    DialogAction action;
    Handle handle = nullptr;      // the text, popup, group, button or bar
    Handle prompt = nullptr;      // the label shown before or above it
};

namespace {

// Dialogs in the order they were opened; closed ones wait in `closed` until
// the event loop frees them (an action may close its own dialog).
struct DialogRegistry {
    // Ownership moves between the two lists without moving the Dialog itself, so references handed
    // out by open_dialog survive a close.
    std::vector<std::unique_ptr<Dialog>> open;
    std::vector<std::unique_ptr<Dialog>> closed;
};

DialogRegistry& registry() {
    static DialogRegistry r;
    return r;
}

// Removes spaces only, which lets a button labelled "  OK  " be found as "OK".
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Valid only for control handles: a window's extra pointer holds its Dialog instead, which
// on_close casts accordingly.
Dialog::Control* control_of(Handle h) { return static_cast<Dialog::Control*>(GetObjectExtra(h)); }

}  // namespace

// The controls' callbacks reach their Control through the handle's extra
// pointer and run its action.
class DialogCallbacks {
public:
    static void fire(Dialog::Control* c) {
        // While an alignment runs (it lets pending events through) no
        // control acts.
        if (c && c->action && c->dialog->open() && !c->dialog->ctx_.editor.busy)
            c->action(*c->dialog, c->dialog->ctx_);
    }
    static void on_text(TexT t) { fire(control_of(t)); }
    static void on_popup(PopuP p) { fire(control_of(p)); }
    static void on_group(GrouP g) { fire(control_of(g)); }
    static void on_button(ButtoN b) { fire(control_of(b)); }
    // The bar's old and new positions are ignored; an action that needs the value asks
    // slider_position().
    static void on_bar(BaR b, GraphiC, Int4, Int4) { fire(control_of(b)); }
    static void on_close(WindoW w) {
        if (auto* d = static_cast<Dialog*>(GetObjectExtra(w))) d->close();
    }
};

Dialog::Dialog(EditorContext& ctx, std::string title) : ctx_(ctx), title_(std::move(title)) {
    WindoW w = FixedWindow(-50, -33, -10, -10, const_cast<char*>(title_.c_str()), DialogCallbacks::on_close);
    // No cleanup function is passed, because the registry and not the toolkit owns the Dialog.
    SetObjectExtra(w, this, nullptr);
    SetGroupSpacing(w, 10, 10);
    window_ = w;
}

// Removes the toolkit window along with the object. The on_close_ action belongs to close() and is
// not run here.
Dialog::~Dialog() {
    if (window_) Remove(static_cast<WindoW>(window_));
}

// Ends the current row of buttons, so the next button() starts a new group. The other control
// builders call it first.
void Dialog::row() {
    row_ = nullptr;
    buttons_row_ = false;
}

// Each Control is allocated separately, so the reference returned, and the pointer given to the
// toolkit, stay valid when the vector grows.
Dialog::Control& Dialog::add(int kind, const std::string& label) {
    auto c = std::make_unique<Control>();
    c->dialog = this;
    c->kind = kind;
    c->label = label;
    controls_.push_back(std::move(c));
    return *controls_.back();
}

// Plain text with no Control behind it, so it cannot be found or changed later through
// set_label().
void Dialog::label(const std::string& text) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 1, 0, nullptr);
    StaticPrompt(g, const_cast<char*>(text.c_str()), 0, dialogTextHeight, systemFont, 'l');
}

// The label is both the visible prompt and the key for text(), set_text() and script_field(). A
// width below 1 is raised to 1.
void Dialog::text_field(const std::string& label, const std::string& initial, int width, DialogAction on_change) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 2, 0, nullptr);
    SetGroupSpacing(g, 10, 0);
    PrompT prompt = StaticPrompt(g, const_cast<char*>(label.c_str()), 0, dialogTextHeight, systemFont, 'l');
    Control& c = add(TEXT_FIELD, label);
    c.prompt = prompt;
    c.action = std::move(on_change);
    TexT t = DialogText(g, const_cast<char*>(initial.c_str()), static_cast<Int2>(std::max(1, width)),
                        DialogCallbacks::on_text);
    SetObjectExtra(t, &c, nullptr);
    c.handle = t;
}

// `selected` counts from 1, as do the values choice() returns: with two items, 2 preselects the
// last.
void Dialog::popup(const std::string& label, const std::vector<std::string>& items, int selected,
                   DialogAction on_change) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 2, 0, nullptr);
    SetGroupSpacing(g, 10, 0);
    PrompT prompt = StaticPrompt(g, const_cast<char*>(label.c_str()), 0, popupMenuHeight, systemFont, 'l');
    Control& c = add(POPUP, label);
    c.prompt = prompt;
    c.items = items;
    c.action = std::move(on_change);
    PopuP p = PopupList(g, TRUE, DialogCallbacks::on_popup);
    for (const std::string& item : items) PopupItem(p, const_cast<char*>(item.c_str()));
    SetValue(p, static_cast<Int2>(selected));
    SetObjectExtra(p, &c, nullptr);
    c.handle = p;
}

// The item count is the group's column count, which puts the buttons side by side. The title
// belongs to the frame, so no prompt is stored and set_label() has no effect here.
void Dialog::radio_group(const std::string& title, const std::vector<std::string>& items, int selected,
                         DialogAction on_change) {
    row();
    Control& c = add(RADIO, title);
    c.items = items;
    c.action = std::move(on_change);
    GrouP g = NormalGroup(static_cast<GrouP>(parent()), static_cast<Int2>(items.size()), 0,
                          const_cast<char*>(title.c_str()), systemFont, DialogCallbacks::on_group);
    for (const std::string& item : items) RadioButton(g, const_cast<char*>(item.c_str()));
    SetValue(g, static_cast<Int2>(selected));
    SetObjectExtra(g, &c, nullptr);
    c.handle = g;
}

void Dialog::check_box(const std::string& label, bool checked, DialogAction on_change) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 1, 0, nullptr);
    Control& c = add(CHECK, label);
    c.action = std::move(on_change);
    ButtoN b = CheckBox(g, const_cast<char*>(label.c_str()), DialogCallbacks::on_button);
    SetStatus(b, checked ? TRUE : FALSE);
    SetObjectExtra(b, &c, nullptr);
    c.handle = b;
}

// Consecutive calls share one group of ten columns, until another control ends the row.
void Dialog::button(const std::string& label, DialogAction on_press) {
    if (!buttons_row_ || !row_) {
        row_ = HiddenGroup(static_cast<GrouP>(parent()), 10, 0, nullptr);
        SetGroupSpacing(static_cast<GrouP>(row_), 20, 0);
        buttons_row_ = true;
    }
    add_button(row_, label, std::move(on_press));
}

// Does not call row(), since its callers have already chosen the group; doing so here would break
// up the row that button() is filling.
Dialog::Control& Dialog::add_button(void* group, const std::string& label, DialogAction on_press) {
    Control& c = add(BUTTON, label);
    c.action = std::move(on_press);
    ButtoN b = PushButton(static_cast<GrouP>(group), const_cast<char*>(label.c_str()), DialogCallbacks::on_button);
    SetObjectExtra(b, &c, nullptr);
    c.handle = b;
    return c;
}

// New controls go into the innermost group still open, or straight into the window when there is
// none.
void* Dialog::parent() const { return parents_.empty() ? window_ : parents_.back(); }

// The note is stored as the button's prompt, so set_label() with the button's label changes the
// note and not the button.
void Dialog::button_with_note(const std::string& label, const std::string& text, int width, DialogAction on_press) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 2, 0, nullptr);
    SetGroupSpacing(g, 10, 0);
    Control& c = add_button(g, label, std::move(on_press));
    c.prompt = StaticPrompt(g, const_cast<char*>(text.c_str()), static_cast<Int2>(width), popupMenuHeight, systemFont,
                            'l');
}

// Read-only display text without a Control; scripts and find() cannot reach it.
void Dialog::text_area(const std::string& text, int columns, int rows) {
    row();
    TexT t = ScrollText(static_cast<GrouP>(parent()), static_cast<Int2>(columns), static_cast<Int2>(rows),
                        programFont, FALSE, nullptr);
    // The text widget ends lines at '\n' alone; a '\r' before it would show.
    std::string shown;
    shown.reserve(text.size());
    for (char ch : text)
        if (ch != '\r') shown += ch;
    SetTitle(t, const_cast<char*>(shown.c_str()));
    SetTextEditable(t, FALSE);
}

// The index returned is what show_group() takes: 0 for the first group, 1 for the second. It stays
// valid after end_group(), which pops only parents_ and leaves groups_ alone.
int Dialog::begin_group(const std::string& title) {
    row();
    GrouP g = NormalGroup(static_cast<GrouP>(parent()), 1, 0, const_cast<char*>(title.c_str()), systemFont, nullptr);
    SetGroupSpacing(g, 10, 10);
    parents_.push_back(g);
    groups_.push_back(g);
    return static_cast<int>(groups_.size()) - 1;
}

void Dialog::end_group() {
    row();
    // A surplus end_group() is harmless: the window itself is never on this stack.
    if (!parents_.empty()) parents_.pop_back();
}

// Meant to hold groups of which show_group() displays one at a time. The stack is not entered in
// groups_, so it uses up no index.
void Dialog::begin_stack() {
    row();
    // A group without rows or columns lays its members over one another.
    parents_.push_back(HiddenGroup(static_cast<GrouP>(parent()), 0, 0, nullptr));
}

void Dialog::end_stack() { end_group(); }

void Dialog::show_group(int group, bool shown) {
    if (group < 0 || group >= static_cast<int>(groups_.size())) return;
    if (shown) Show(static_cast<GrouP>(groups_[static_cast<std::size_t>(group)]));
    else Hide(static_cast<GrouP>(groups_[static_cast<std::size_t>(group)]));
}

void Dialog::on_close(std::function<void()> action) { on_close_ = std::move(action); }

// Button and text field are two controls with the same label. Lookups tell them apart by kind:
// text() finds the field, script_press() the button.
void Dialog::button_field(const std::string& label, const std::string& initial, int width, DialogAction on_press) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 2, 0, nullptr);
    SetGroupSpacing(g, 10, 0);
    add_button(g, label, std::move(on_press));
    Control& f = add(TEXT_FIELD, label);
    TexT t = DialogText(g, const_cast<char*>(initial.c_str()), static_cast<Int2>(std::max(1, width)),
                        DialogCallbacks::on_text);
    SetObjectExtra(t, &f, nullptr);
    f.handle = t;
}

// `label` is the lookup key, while `shown` is the visible text, which may carry the current value.
// The key stays the same when set_label() changes that text.
void Dialog::slider(const std::string& label, const std::string& shown, int max, int position,
                    DialogAction on_change) {
    row();
    GrouP g = HiddenGroup(static_cast<GrouP>(parent()), 1, 0, nullptr);
    SetGroupSpacing(g, 0, 4);
    Control& c = add(SLIDER, label);
    c.action = std::move(on_change);
    // Room for the label with a number after it.
    const std::string wide = shown + "      ";
    // StringWidth measures in the font currently selected, so it must be the one the prompt is
    // drawn in.
    SelectFont(systemFont);
    c.prompt = StaticPrompt(g, const_cast<char*>(shown.c_str()), StringWidth(wide.c_str()), dialogTextHeight,
                            systemFont, 'l');
    BaR b = ScrollBar4(g, 10, 0, DialogCallbacks::on_bar);
    CorrectBarMax(b, std::max(0, max));
    CorrectBarPage(b, 1, 1);
    // Keeps the start position on the bar: position 12 with max 9 becomes 9, and a negative max
    // counts as 0.
    CorrectBarValue(b, std::clamp(position, 0, std::max(0, max)));
    SetObjectExtra(b, &c, nullptr);
    c.handle = b;
}

// Retitles the prompt only; c->label is left as it was, so later calls keep using the original
// label. Controls without a prompt are ignored.
void Dialog::set_label(std::string_view label, const std::string& text) {
    Control* c = find(label);
    if (!c || !c->prompt) return;
    SetTitle(c->prompt, const_cast<char*>(text.c_str()));
}

// Returns 0 for an unknown label too, which cannot be told from a slider at its start.
int Dialog::slider_position(std::string_view label) const {
    Control* c = find(label);
    if (!c || c->kind != SLIDER) return 0;
    return GetBarValue(static_cast<BaR>(c->handle));
}

// Until this runs the dialog counts as closed: fire() ignores its controls, and find_dialog() and
// top_dialog() skip it.
void Dialog::show() {
    open_ = true;
    Show(static_cast<WindoW>(window_));
    Select(static_cast<WindoW>(window_));
    ctx_.editor.test.log.line("dialog-open", title_);
}

void Dialog::close() {
    if (!open_) return;
    // Cleared before anything else, so that a close() made from the on_close_ action returns at
    // once and controls stop acting.
    open_ = false;
    ctx_.editor.test.log.line("dialog-close", title_);
    if (on_close_) {
        // Moved into a local first, so the action runs once and is not destroyed while executing
        // if it changes on_close_.
        auto action = std::move(on_close_);
        on_close_ = nullptr;
        action();
    }
    Hide(static_cast<WindoW>(window_));
    auto& r = registry();
    auto it = std::find_if(r.open.begin(), r.open.end(), [this](const auto& p) { return p.get() == this; });
    if (it != r.open.end()) {
        // Handed over instead of freed, because close() is often called from an action stored in
        // one of this dialog's own controls.
        r.closed.push_back(std::move(*it));
        r.open.erase(it);
    }
}

// Returns the first control, in order of creation, whose kind is in the mask and whose label
// matches with outer spaces ignored.
Dialog::Control* Dialog::find(std::string_view label, unsigned kinds) const {
    label = trim(label);
    for (const auto& c : controls_)
        if ((kinds & bit(c->kind)) && trim(c->label) == label) return c.get();
    return nullptr;
}

// An unknown label gives an empty string, the same as an empty field.
std::string Dialog::text(std::string_view label) const {
    Control* c = find(label, bit(TEXT_FIELD));
    if (!c || c->kind != TEXT_FIELD) return {};
    char buffer[1024];
    GetTitle(c->handle, buffer, sizeof buffer);
    return buffer;
}

// Returns the item number from 1, or 0 when no popup or radio group has this label.
int Dialog::choice(std::string_view label) const {
    Control* c = find(label, bit(POPUP) | bit(RADIO));
    if (!c || (c->kind != POPUP && c->kind != RADIO)) return 0;
    return GetValue(c->handle);
}

bool Dialog::checked(std::string_view label) const {
    Control* c = find(label);
    return c && c->kind == CHECK && GetStatus(c->handle);
}

// Changes the text without calling fire(), so the field's action is not started from here;
// script_field() is the variant that does both.
void Dialog::set_text(std::string_view label, const std::string& text) {
    Control* c = find(label, bit(TEXT_FIELD));
    if (c) SetTitle(c->handle, const_cast<char*>(text.c_str()));
}

void Dialog::set_choice(std::string_view label, int selected) {
    Control* c = find(label, bit(POPUP) | bit(RADIO));
    if (c) SetValue(c->handle, static_cast<Int2>(selected));
}

void Dialog::set_checked(std::string_view label, bool checked) {
    Control* c = find(label, bit(CHECK));
    if (c) SetStatus(c->handle, checked ? TRUE : FALSE);
}

namespace {

// A control the user can reach: it and every group holding it are shown.
bool reachable(const Dialog::Control* c) { return c && Visible(c->handle) && AllParentsVisible(c->handle); }

}  // namespace

// Acts as the user would: the control has to be visible, its value is set and its action fired.
// Returns false, without firing, for a label or value it cannot use.
bool Dialog::script_field(std::string_view label, const std::string& text) {
    Control* c = find(label, bit(TEXT_FIELD) | bit(SLIDER));
    if (reachable(c) && c->kind == SLIDER) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        // strtol also stops at the end of an empty text, hence the separate test; "7x" stops at
        // 'x' and is refused.
        if (text.empty() || *end != '\0') return false;
        BaR b = static_cast<BaR>(c->handle);
        // Out-of-range numbers go to the nearest end: on a bar with maximum 9, "15" sets 9 and
        // "-3" sets 0.
        CorrectBarValue(b, static_cast<Int4>(std::clamp<long>(v, 0, GetBarMax(b))));
        DialogCallbacks::fire(c);
        return true;
    }
    if (!reachable(c) || c->kind != TEXT_FIELD) return false;
    SetTitle(c->handle, const_cast<char*>(text.c_str()));
    DialogCallbacks::fire(c);
    return true;
}

bool Dialog::script_choose(std::string_view label, std::string_view item) {
    Control* c = find(label, bit(POPUP) | bit(RADIO) | bit(CHECK));
    if (!reachable(c)) return false;
    item = trim(item);
    if (c->kind == CHECK) {
        // Check boxes have no item list, so the script states the wanted position, and repeating
        // "on" leaves the box on.
        if (item != "on" && item != "off") return false;
        SetStatus(c->handle, item == "on" ? TRUE : FALSE);
        DialogCallbacks::fire(c);
        return true;
    }
    if (c->kind != POPUP && c->kind != RADIO) return false;
    for (std::size_t i = 0; i < c->items.size(); ++i)
        if (trim(c->items[i]) == item) {
            // Toolkit values count from 1: the third item has i = 2 and is selected with 3.
            SetValue(c->handle, static_cast<Int2>(i + 1));
            DialogCallbacks::fire(c);
            return true;
        }
    return false;
}

// Text fields are left out of the mask, so the label of a button_field() leads to its button.
bool Dialog::script_press(std::string_view label) {
    Control* c = find(label, bit(BUTTON) | bit(CHECK));
    if (!reachable(c)) return false;
    if (c->kind == CHECK) SetStatus(c->handle, GetStatus(c->handle) ? FALSE : TRUE);
    else if (c->kind != BUTTON) return false;
    if (!Enabled(c->handle)) return false;
    DialogCallbacks::fire(c);
    return true;
}

// The dialog is registered but not shown; the caller adds the controls and then calls show().
Dialog& open_dialog(EditorContext& ctx, const std::string& title) {
    auto& r = registry();
    r.open.push_back(std::make_unique<Dialog>(ctx, title));
    return *r.open.back();
}

// Searches from the most recently created dialog backwards, passing over any not shown yet.
Dialog* top_dialog() {
    auto& r = registry();
    for (auto it = r.open.rbegin(); it != r.open.rend(); ++it)
        if ((*it)->open()) return it->get();
    return nullptr;
}

// Titles must match exactly, unlike control labels, which are compared trimmed.
Dialog* find_dialog(std::string_view title) {
    for (auto& d : registry().open)
        if (d->open() && d->title() == title) return d.get();
    return nullptr;
}

// Destroys the dialogs with their controls and stored actions, so it must not be called from
// inside a dialog action.
void collect_closed_dialogs() { registry().closed.clear(); }

// Frees the dialogs at once instead of leaving them to the event loop, so this too must stay out
// of dialog actions.
void close_all_dialogs() {
    auto& r = registry();
    while (!r.open.empty()) r.open.back()->close();
    r.closed.clear();
}

namespace {

std::optional<std::string> scripted_file(EditorContext& ctx) {
    TestMode& t = ctx.editor.test;
    // script_error() does not return, so front() below always has an entry. Each "file" line
    // answers exactly one dialog.
    if (t.files.empty()) t.script_error();
    std::optional<std::string> answer = t.files.front();
    t.files.pop_front();
    return answer;
}

void log_file_answer(EditorContext& ctx, const std::optional<std::string>& answer) {
    // Logged as "file-dialog -> " and the name, or "file-dialog -> cancel", the same for scripted
    // and real answers.
    ctx.editor.test.log.line("file-dialog", answer ? "-> " + *answer : std::string("-> cancel"));
}

}  // namespace

// No value means the dialog was cancelled.
std::optional<std::string> ask_input_file(EditorContext& ctx) {
    std::optional<std::string> answer;
    if (ctx.editor.test.scripted) {
        answer = scripted_file(ctx);
    } else {
        char name[PATH_MAX];
        name[0] = '\0';
        if (GetInputFileName(name, sizeof name, const_cast<char*>(""), const_cast<char*>("")))
            answer = std::string(name);
    }
    log_file_answer(ctx, answer);
    return answer;
}

// The suggested name goes to the real dialog only; a scripted run uses the queued answer as it
// stands.
std::optional<std::string> ask_output_file(EditorContext& ctx, const std::string& suggested) {
    std::optional<std::string> answer;
    if (ctx.editor.test.scripted) {
        answer = scripted_file(ctx);
    } else {
        char name[PATH_MAX];
        name[0] = '\0';
        if (GetOutputFileName(name, sizeof name, const_cast<char*>(suggested.c_str()))) answer = std::string(name);
    }
    log_file_answer(ctx, answer);
    return answer;
}

}  // namespace veralin
