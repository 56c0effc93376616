// The File menu's items on the toolkit: loading, saving and PostScript
// dialogs (file_menu.cpp).
#pragma once

#include <span>

#include "editor/menus.h"

namespace veralin {

/// The "File/..." bindings of the load, save and PostScript items.
std::span<const MenuBinding> file_menu_bindings();

}  // namespace veralin
