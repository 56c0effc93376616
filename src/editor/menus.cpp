// The editor's menu bar as data: see menus.h.
#include "editor/menus.h"

#include <array>
#include <cstring>

#include "base/messages.h"

namespace veralin {

namespace {

using K = MenuEntryKind;
using F = CheckFlag;

// These texts recur in the menu field of ENTRIES, which is compared by content with strcmp, so a
// title renamed here must be renamed there too. The array has static storage, so the span from
// menu_titles stays valid for the whole run.
constexpr std::array<const char*, 7> TITLES = {"File", "Edit", "Alignment", "Trees", "Colors", "Quality", "Help"};

// Order carries meaning here. The entries of one menu must stay together, because menu_path walks
// upwards from an item and stops at the first entry of another menu. Submenus cannot nest: the
// walk looks only for the nearest marker, so an item after an inner submenu_end would count as
// outside the outer submenu too. Two items may share a label only if their paths differ, since
// find_menu_entry returns the first match.
constexpr MenuEntry ENTRIES[] = {
    {"File", "Load Sequences", K::command, 1, F::none},
    {"File", "Append Sequences", K::command, 1, F::none},
    {"File", "Save Sequences as...", K::command, 1, F::none},
    {"File", "Load Profile 1", K::command, 2, F::none},
    {"File", "Load Profile 2", K::command, 2, F::none},
    {"File", "Save Profile 1 as...", K::command, 2, F::none},
    {"File", "Save Profile 2 as...", K::command, 2, F::none},
    {"File", "Write Alignment as PostScript", K::command, 1, F::none},
    {"File", "Write Profile 1 as PostScript", K::command, 2, F::none},
    {"File", "Write Profile 2 as PostScript", K::command, 2, F::none},
    {"File", "Quit", K::command, 0, F::none},

    {"Edit", "Cut Sequences", K::command, 0, F::none},
    {"Edit", "Paste Sequences", K::command, 0, F::none},
    {"Edit", "Select All Sequences", K::command, 1, F::none},
    {"Edit", "Select Profile 1", K::command, 2, F::none},
    {"Edit", "Select Profile 2", K::command, 2, F::none},
    {"Edit", "Add Profile 2 to Profile 1", K::command, 2, F::none},
    {"Edit", "Clear Sequence Selection", K::command, 0, F::none},
    {"Edit", "Clear Range Selection", K::command, 0, F::none},
    {"Edit", "", K::separator, 0, F::none},
    {"Edit", "Remove All Gaps", K::command, 0, F::none},
    {"Edit", "Remove Gap-Only Columns", K::command, 0, F::none},

    {"Alignment", "Do Complete Aligment", K::command, 1, F::none},
    {"Alignment", "Produce Guide Tree Only", K::command, 1, F::none},
    {"Alignment", "Do Alignment from Guide Tree", K::command, 1, F::none},
    {"Alignment", "", K::separator, 0, F::none},
    {"Alignment", "Realign Selected Sequences", K::command, 1, F::none},
    {"Alignment", "Realign Selected Range", K::command, 1, F::none},
    {"Alignment", "Align Profile 2 to Profile 1", K::command, 2, F::none},
    {"Alignment", "Align Profiles from Guide Trees", K::command, 2, F::none},
    {"Alignment", "Align Sequences to Profile 1", K::command, 2, F::none},
    {"Alignment", "Align Sequences to Profile 1 from Tree", K::command, 2, F::none},
    {"Alignment", "", K::separator, 0, F::none},
    {"Alignment", "Alignment Parameters", K::submenu_begin, 0, F::none},
    {"Alignment", "Reset New Gaps before Alignment", K::check, 0, F::reset_new_gaps},
    {"Alignment", "Reset All Gaps before Alignment", K::check, 0, F::reset_all_gaps},
    {"Alignment", "Pairwise Alignment Parameters", K::command, 0, F::none},
    {"Alignment", "Multiple Alignment Parameters", K::command, 0, F::none},
    {"Alignment", "Gap Parameters", K::command, 0, F::none},
    {"Alignment", "Gap Penalty Mask Parameters", K::command, 2, F::none},
    {"Alignment", "", K::submenu_end, 0, F::none},
    {"Alignment", "Save Log File", K::check, 0, F::save_log},
    {"Alignment", "Log File Options", K::command, 0, F::none},
    {"Alignment", "Output Format Options", K::command, 0, F::none},

    {"Trees", "Draw N-J Tree", K::command, 1, F::none},
    {"Trees", "Bootstrap N-J Tree", K::command, 1, F::none},
    {"Trees", "", K::separator, 0, F::none},
    {"Trees", "Exclude positions with gaps", K::check, 1, F::tossgaps},
    {"Trees", "", K::separator, 0, F::none},
    {"Trees", "Save Log File", K::check, 1, F::save_log},
    {"Trees", "Output Format Options", K::command, 1, F::none},

    {"Colors", "Background Coloring", K::check, 0, F::background_colouring},
    {"Colors", "", K::separator, 0, F::none},
    {"Colors", "Black and White", K::check, 0, F::black_and_white},
    {"Colors", "Default Colors", K::check, 0, F::default_colours},
    {"Colors", "Load Color Parameter File", K::check, 0, F::user_colours},

    {"Quality", "Low-Scoring Segments", K::command, 0, F::none},
    {"Quality", "Score Parameters", K::command, 0, F::none},
    {"Quality", "Show Exceptional Activities", K::check, 0, F::show_exceptional},
    {"Quality", "Save Quality Scores to File", K::command, 0, F::none},

    {"Help", "General", K::command, 0, F::none},
    {"Help", "Input & Output Files", K::command, 0, F::none},
    {"Help", "Editing Alignments", K::command, 0, F::none},
    {"Help", "Multiple Alignments", K::command, 0, F::none},
    {"Help", "Profile Alignments", K::command, 0, F::none},
    {"Help", "Gap Penalty Masks", K::command, 0, F::none},
    {"Help", "Trees", K::command, 0, F::none},
    {"Help", "Colors", K::command, 0, F::none},
    {"Help", "Alignment Quality", K::command, 0, F::none},
    {"Help", "Command Line Parameters", K::command, 0, F::none},
    {"Help", "References", K::command, 0, F::none},
};

constexpr int ENTRY_COUNT = static_cast<int>(sizeof ENTRIES / sizeof ENTRIES[0]);

}  // namespace

std::span<const char* const> menu_titles() { return TITLES; }

std::span<const MenuEntry> menu_entries() { return ENTRIES; }

// The path comes from the entry's position. For "Gap Parameters" the walk upwards reaches the
// marker "Alignment Parameters" and gives "Alignment/Alignment Parameters/Gap Parameters". For
// "Save Log File" in the same menu it meets submenu_end at once and gives "Alignment/Save Log
// File".
std::string menu_path(int index) {
    if (index < 0 || index >= ENTRY_COUNT) return {};
    const MenuEntry& e = ENTRIES[index];
    // A submenu's own title has no path either, so it can be neither looked up nor bound to a
    // handler.
    if (e.kind == K::separator || e.kind == K::submenu_begin || e.kind == K::submenu_end) return {};
    // Inside a submenu when the nearest marker above, within the same menu,
    // opens one.
    const char* submenu = nullptr;
    for (int i = index - 1; i >= 0 && std::strcmp(ENTRIES[i].menu, e.menu) == 0; --i) {
        if (ENTRIES[i].kind == K::submenu_end) break;
        if (ENTRIES[i].kind == K::submenu_begin) {
            submenu = ENTRIES[i].label;
            break;
        }
    }
    std::string path = e.menu;
    path += '/';
    if (submenu) {
        path += submenu;
        path += '/';
    }
    path += e.label;
    return path;
}

// Rebuilds the path of one entry after another until one matches, so the caller must give the full
// path, submenu included: "Alignment/Gap Parameters" finds nothing. The empty path is refused
// because separators and markers have empty paths and would match it.
int find_menu_entry(std::string_view path) {
    for (int i = 0; i < ENTRY_COUNT; ++i)
        if (!path.empty() && menu_path(i) == path) return i;
    return -1;
}

bool entry_enabled(int index, int mode) {
    if (index < 0 || index >= ENTRY_COUNT) return false;
    const MenuEntry& e = ENTRIES[index];
    // Decided before the tag is read, so a tag of 1 or 2 has no effect in these two menus.
    if (std::strcmp(e.menu, "Quality") == 0 || std::strcmp(e.menu, "Help") == 0) return true;
    // Any mode but 1 is treated as mode 2. In mode 1 the other number is 2, so tag 2 gives false
    // while tags 0 and 1 give true.
    const int other = mode == 1 ? 2 : 1;
    return e.tag != other;
}

void MenuHandlerTable::add(std::span<const MenuBinding> bindings) {
    for (const MenuBinding& b : bindings) {
        // Checking against the menu table catches a misspelt path when the table is filled, not
        // when the user picks the item.
        if (find_menu_entry(b.path) < 0) fatal("No menu item %s\n", b.path);
        // A later binding of the same path replaces the earlier one, also across calls.
        handlers_[b.path] = b.handler;
    }
}

// The map's std::less<> comparison allows a lookup by string_view without building a std::string.
// A misspelt path and a real item without a binding both give nullptr.
MenuHandler MenuHandlerTable::find(std::string_view path) const {
    auto it = handlers_.find(path);
    return it == handlers_.end() ? nullptr : it->second;
}

}  // namespace veralin
