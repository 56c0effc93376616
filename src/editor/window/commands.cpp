// Menu commands that open windows: see commands.h.
//
// Contents: Log File Options; the binding table.
#include "editor/window/commands.h"

#include <string>

#include "base/messages.h"
#include "editor/window/dialogs.h"

namespace veralin {

namespace {

constexpr const char* LOG_OPTIONS_TITLE = "Log File Options";
constexpr const char* MIN_SEQUENCES_LABEL = "Minimum sequence number [0-999] :";

// A whole decimal number in 0..999, or -1.
int parse_min_sequences(const std::string& text) {
    if (text.empty() || text.size() > 3) return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "Log File Options": the smallest group size whose members the progressive
// alignment writes to the log.  A text that is not a number in range leaves
// the setting as it was.
void log_file_options(EditorContext& ctx) {
    if (find_dialog(LOG_OPTIONS_TITLE)) return;
    Dialog& d = open_dialog(ctx, LOG_OPTIONS_TITLE);
    d.button("CLOSE", [](Dialog& self, EditorContext&) { self.close(); });
    d.text_field(MIN_SEQUENCES_LABEL, format_text("%d", ctx.process.params.log_min_sequences), 3,
                 [](Dialog& self, EditorContext& c) {
                     const int v = parse_min_sequences(self.text(MIN_SEQUENCES_LABEL));
                     if (v >= 0) c.process.params.log_min_sequences = v;
                 });
    d.show();
}

constexpr MenuBinding WINDOW_BINDINGS[] = {
    {"Alignment/Log File Options", log_file_options},
};

}  // namespace

std::span<const MenuBinding> window_menu_bindings() { return WINDOW_BINDINGS; }

}  // namespace veralin
