// The Colors and Quality menus' items that open windows: the colour file
// dialog, the Score Parameters and Low-Scoring Segments dialogs and the
// quality scores dialog (quality_menu.cpp).
#pragma once

#include <span>

#include "editor/menus.h"

namespace veralin {

/// The "Colors/..." and "Quality/..." bindings built on the toolkit layer.
std::span<const MenuBinding> quality_menu_bindings();

}  // namespace veralin
