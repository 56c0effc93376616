// Locating the program's data files (help file, matrices, colour files).
//
// A file in the current directory always wins; otherwise the data directory
// installed with the program (share/veralin next to bin/), then, for a
// program run from the build tree only, the source tree's data/ folder.
#pragma once

#include <string>

namespace veralin {

/// Records argv[0] so the installed data directory can be found.
void set_program_path(const char* argv0);

/// The path of data file `relative` (for example "matrices/blosum62") in the
/// installed or build data directory, or "" when it is in neither.  The
/// current directory is not searched: callers try their own name first.
std::string find_data_file(const std::string& relative);

/// True when `name` can be opened for reading as a text input (see
/// open_input_file: not a directory or a device).
bool file_readable(const std::string& name);

}  // namespace veralin
