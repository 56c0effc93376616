// The help file "veralin.hlp" and the command-line help viewer.
//
// The file is divided into keyed sections: a line containing ">>HELP" starts
// a section whose key is the first of the line's 7th and 8th characters that
// is a digit or a capital letter; the section runs to the next such line.
// Lines beginning with '<' are never shown.
//
// Contents: help_section_key, find_help_file, read_help_section, print_help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veralin {

/// For a line that starts a section: its key, or '\0' when no key selects the
/// section.  Absent for every other line.
std::optional<char> help_section_key(std::string_view line);

/// The help file to read: "veralin.hlp" in the current directory, else the
/// one in the installed (or build) data directory, else "veralin.hlp".
std::string find_help_file();

enum class HelpLookup { found, no_file, no_section };

/// Reads section `key` of the help file `path` into `lines`, each line as read
/// (with its line end), leaving out lines that begin with '<'.
HelpLookup read_help_section(const std::string& path, char key, std::vector<std::string>& lines);

/// Writes section `key` of the help file `path` to the output.  Returns false
/// after "Cannot open help file [%s]" or "No help found in help file".
bool print_help_from(const std::string& path, char key);

/// Writes section `key` of the program's help file (find_help_file) to the
/// output; false after an error as above.
bool print_help(char key);

}  // namespace veralin
