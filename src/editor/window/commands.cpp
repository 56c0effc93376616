// Menu commands that open windows: see commands.h.
//
// Contents: the binding table.
#include "editor/window/commands.h"

namespace veralin {

// No window command lives here at present: the dialogs are bound in their own
// files (parameter_windows.cpp, align_dialogs.cpp, file_menu.cpp, quality_menu.cpp).
std::span<const MenuBinding> window_menu_bindings() { return {}; }

}  // namespace veralin
