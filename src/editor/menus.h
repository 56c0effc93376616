// The editor's menu bar as data: every menu, item, separator, submenu and
// check item in order, with the mode tag that enables it, and the table that
// binds an item's "Menu/Item" path to the function that does its work.
//
// Contents: MenuEntryKind, CheckFlag, MenuEntry; menu_titles, menu_entries,
// menu_path, find_menu_entry, entry_enabled; MenuHandler, MenuBinding,
// MenuHandlerTable.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace veralin {

struct EditorContext;

enum class MenuEntryKind {
    command,        ///< a command item
    check,          ///< a check (status) item showing a flag
    separator,      ///< a separator line
    submenu_begin,  ///< starts a submenu titled `label`; entries up to submenu_end belong to it
    submenu_end,
};

/// The flag a check item shows.
enum class CheckFlag {
    none,
    save_log,
    reset_new_gaps,
    reset_all_gaps,
    tossgaps,
    background_colouring,
    black_and_white,
    default_colours,
    user_colours,
    show_exceptional,
};

/// One entry of a menu.  `tag` is the mode tag: 0 always available, 1 only
/// in multiple-alignment mode, 2 only in profile mode.
struct MenuEntry {
    const char* menu;        ///< the menu's title
    const char* label;       ///< the item's text (the submenu's title for submenu_begin)
    MenuEntryKind kind;
    int tag;
    CheckFlag flag;          ///< check items: the flag shown
};

/// "File", "Edit", "Alignment", "Trees", "Colors", "Quality", "Help".
std::span<const char* const> menu_titles();

/// Every entry of every menu, menu by menu, in order.
std::span<const MenuEntry> menu_entries();

/// The path of entry `index`: "Menu/Item", or "Menu/Submenu/Item" inside a
/// submenu.  Empty for separators and submenu markers.
std::string menu_path(int index);

/// The index of the entry with `path`, or -1.
int find_menu_entry(std::string_view path);

/// Whether entry `index` is enabled in `mode` (1 or 2): the Quality and Help
/// menus never change; elsewhere an item tagged with the other mode's number
/// is disabled.
bool entry_enabled(int index, int mode);

/// The work of a menu item.
using MenuHandler = void (*)(EditorContext&);

/// A binding line of a handler table.
struct MenuBinding {
    const char* path;
    MenuHandler handler;
};

/// "Menu/Item" path -> handler.  Items without a handler report on the status
/// line that they are not built yet.
///
/// Adding a command is one line in a binding array, for example in
/// editor/commands.cpp (toolkit-free work) or editor/window/commands.cpp
/// (work that opens windows):
///     {"Edit/Remove All Gaps", remove_all_gaps_command},
class MenuHandlerTable {
public:
    /// Binds every line of `bindings`; a path that names no menu item is a
    /// programming error reported through the fatal message.
    void add(std::span<const MenuBinding> bindings);
    /// The handler of `path`, or nullptr.
    MenuHandler find(std::string_view path) const;
private:
    std::map<std::string, MenuHandler, std::less<>> handlers_;
};

}  // namespace veralin
