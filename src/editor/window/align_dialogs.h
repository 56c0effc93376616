// The Alignment menu's dialogs on the toolkit layer: one dialog builder for
// every alignment command (align_commands.h gives the contents), ALIGN/OK
// running the command with the window kept alive, CANCEL closing.
#pragma once

#include <span>

#include "editor/menus.h"

namespace veralin {

/// "Alignment/..." items that open an alignment dialog.
std::span<const MenuBinding> align_menu_bindings();

}  // namespace veralin
