// Menu commands that open windows (dialogs, file dialogs): the binding table
// the window adds to the toolkit-free ones of editor_state.h.  Adding such a
// command is one line in window/commands.cpp.
#pragma once

#include <span>

#include "editor/menus.h"

namespace veralin {

/// The "Menu/Item" bindings of commands built on the toolkit layer.
std::span<const MenuBinding> window_menu_bindings();

}  // namespace veralin
