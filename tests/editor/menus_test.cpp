// The menu table: menus, items, tags, submenu paths and enabling by mode;
// the handler table.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/editor_state.h"
#include "editor/menus.h"

namespace veralin {
namespace {

// Flattens one menu into labels in table order, with a separator as "-", a submenu's start as ">"
// plus its label and its end as "<". These markers take up places in the list, so the sizes and
// indexes checked below count them along with the items.
std::vector<std::string> items_of(const char* menu) {
    std::vector<std::string> out;
    for (const MenuEntry& e : menu_entries()) {
        // Both sides are C strings, so == would compare addresses instead of names.
        if (std::strcmp(e.menu, menu) != 0) continue;
        switch (e.kind) {
            case MenuEntryKind::separator: out.push_back("-"); break;
            case MenuEntryKind::submenu_begin: out.push_back(std::string(">") + e.label); break;
            case MenuEntryKind::submenu_end: out.push_back("<"); break;
            default: out.push_back(e.label); break;
        }
    }
    return out;
}

TEST(Menus, TitlesAndItemsInOrder) {
    std::vector<std::string> titles(menu_titles().begin(), menu_titles().end());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Alignment", "Trees", "Colors", "Quality", "Help"}));
    EXPECT_EQ(items_of("Edit"),
              (std::vector<std::string>{"Cut Sequences", "Paste Sequences", "Select All Sequences", "Select Profile 1",
                                        "Select Profile 2", "Add Profile 2 to Profile 1", "Clear Sequence Selection",
                                        "Clear Range Selection", "-", "Remove All Gaps", "Remove Gap-Only Columns"}));
    EXPECT_EQ(items_of("Trees"),
              (std::vector<std::string>{"Draw N-J Tree", "Bootstrap N-J Tree", "-", "Exclude positions with gaps", "-",
                                        "Save Log File", "Output Format Options"}));
    const auto alignment = items_of("Alignment");
    // Stops the test here on a wrong size, because the lines below index the list. The submenu
    // opens at 11 and closes at 18, which leaves six entries inside it, at 12 to 17.
    ASSERT_EQ(alignment.size(), 22u);
    EXPECT_EQ(alignment[11], ">Alignment Parameters");
    EXPECT_EQ(alignment[18], "<");
    EXPECT_EQ(alignment[19], "Save Log File");
    EXPECT_EQ(items_of("File").size(), 11u);
    EXPECT_EQ(items_of("Help").size(), 11u);
    EXPECT_EQ(items_of("Help").front(), "General");
    EXPECT_EQ(items_of("Quality")[2], "Show Exceptional Activities");
}

TEST(Menus, PathsNameSubmenusAndFindEntries) {
    const int reset = find_menu_entry("Alignment/Alignment Parameters/Reset New Gaps before Alignment");
    ASSERT_GE(reset, 0);
    EXPECT_EQ(menu_entries()[reset].kind, MenuEntryKind::check);
    // The item sits in a submenu, so a path that leaves out the submenu's label must not match.
    EXPECT_EQ(find_menu_entry("Alignment/Reset New Gaps before Alignment"), -1);
    const int log = find_menu_entry("Alignment/Save Log File");
    ASSERT_GE(log, 0);
    EXPECT_EQ(menu_path(log), "Alignment/Save Log File") << "the submenu ends before it";
    // Both menus have an item with this label, so the menu's name in the path has to tell them
    // apart.
    EXPECT_NE(find_menu_entry("Trees/Save Log File"), log);
    EXPECT_EQ(find_menu_entry("File/Nothing"), -1);
    EXPECT_EQ(find_menu_entry(""), -1);
    // The -1 of a failed search may be passed on to menu_path and gives an empty path.
    EXPECT_EQ(menu_path(-1), "");
}

TEST(Menus, ModeTagsEnableInOnePass) {
    struct Case {
        const char* path;
        bool multiple, profile;
    };
    // The two flags are the answers expected for mode 1 and mode 2. The two Save Log File rows
    // differ: the one in Trees is off in mode 2, the one in Alignment is on in both.
    const Case cases[] = {
        {"File/Load Sequences", true, false},
        {"File/Load Profile 2", false, true},
        {"File/Quit", true, true},
        {"Edit/Select All Sequences", true, false},
        {"Edit/Add Profile 2 to Profile 1", false, true},
        {"Alignment/Alignment Parameters/Gap Penalty Mask Parameters", false, true},
        {"Trees/Save Log File", true, false},
        {"Alignment/Save Log File", true, true},
        {"Colors/Load Color Parameter File", true, true},
        {"Quality/Low-Scoring Segments", true, true},
        {"Help/References", true, true},
    };
    for (const Case& c : cases) {
        const int i = find_menu_entry(c.path);
        // A mistyped path ends the test here, before -1 is used as an entry index.
        ASSERT_GE(i, 0) << c.path;
        EXPECT_EQ(entry_enabled(i, 1), c.multiple) << c.path;
        EXPECT_EQ(entry_enabled(i, 2), c.profile) << c.path;
    }
}

// Does nothing; the tests need just its address, to see which handler the table gives back.
void noop(EditorContext&) {}

TEST(Menus, HandlerTableBindsByPath) {
    MenuHandlerTable table;
    table.add(editor_menu_bindings());
    EXPECT_NE(table.find("File/Quit"), nullptr);
    // This item has no handler after the first add, so finding noop below shows that a second add
    // extends the bindings already there.
    EXPECT_EQ(table.find("Edit/Cut Sequences"), nullptr);
    const MenuBinding more[] = {{"Edit/Cut Sequences", noop}};
    table.add(more);
    EXPECT_EQ(table.find("Edit/Cut Sequences"), &noop);
}

TEST(MenusDeathTest, BindingAnUnknownPathIsFatal) {
    MenuHandlerTable table;
    // The label lacks the final "s" of "Cut Sequences", so no menu entry has this path. The add
    // must end the process with status 1 and not keep a binding that no item could reach.
    const MenuBinding wrong[] = {{"Edit/Cut Sequence", noop}};
    EXPECT_EXIT(table.add(wrong), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace veralin
