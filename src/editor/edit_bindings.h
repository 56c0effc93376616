// The Edit menu and the Alignment menu's reset-gaps items bound to their
// commands (edit_commands.h, align_commands.h), and how a command's display
// changes reach the window's displays.
//
// Contents: display_rows, apply_edit_result, edit_menu_bindings.
#pragma once

#include <span>

#include "editor/edit_commands.h"
#include "editor/editor_state.h"
#include "editor/menus.h"

namespace veralin {

/// What the commands need of display `id`: its selected rows, visible
/// sequence rows, column range and longest sequence.
DisplayRows display_rows(const EditorContext& ctx, int id);

/// Carries out a command's display changes in order: refreshes, row
/// selections (logged as "select rows ..."), column ranges (logged as
/// "select columns ..."), the current display, `modified` flags and the
/// reading profile number.
void apply_edit_result(EditorContext& ctx, const EditResult& result);

/// "Edit/..." items and the two "Reset ... Gaps before Alignment" items.
std::span<const MenuBinding> edit_menu_bindings();

}  // namespace veralin
