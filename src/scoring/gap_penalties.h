// The gap penalty model: base and position-specific gap penalties, gap
// penalty masks and the user-defined residue penalty file.
#pragma once

#include <string>

namespace veralin {

/// The check made when `chargapfile` names a file: it must open and every
/// content line must be a word of `alphabet_size` characters and an integer.
/// Returns false after its message.
bool check_penalty_file(const std::string& path, int alphabet_size);

}  // namespace veralin
