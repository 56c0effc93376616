// The Alignment and Trees menus' parameter dialogs, the tree dialogs and the
// help windows: each dialog is built from its layout in
// editor/parameter_dialogs.h, and every control hands its change to the
// functions there.
#pragma once

#include <span>

#include "editor/menus.h"

namespace veralin {

/// The "Menu/Item" bindings of the parameter, output-option and tree dialogs
/// and of the Help menu's eleven items.
std::span<const MenuBinding> parameter_window_bindings();

}  // namespace veralin
