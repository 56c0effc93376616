// The help file and the command-line help viewer: see help.h.
#include "base/help.h"

#include <cstdio>

#include "base/data_files.h"
#include "base/messages.h"
#include "base/text_input.h"

namespace veralin {

namespace {

constexpr std::string_view HELP_FILE = "veralin.hlp";
constexpr std::string_view SECTION_MARK = ">>HELP";
constexpr std::string_view HELP_KEYS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// One line with its line end (over-long lines cut); false at the end of
// the file.
bool read_line(std::FILE* file, std::string& line, bool first) {
    LineEnd end = read_text_line(file, line, LONG_LINE_KEEP, first);
    // Putting the newline back keeps a blank line non-empty, so the test below does not take it
    // for the end of the file.
    if (end == LineEnd::newline) line += '\n';
    return end != LineEnd::none && !line.empty();
}

}  // namespace

std::optional<char> help_section_key(std::string_view line) {
    if (line.find(SECTION_MARK) == std::string_view::npos) return std::nullopt;
    // Both ">>HELP1" and ">>HELP 1" give '1': the mark fills positions 0 to 5, and a space at 6 is
    // no key, so 7 is tried.
    for (std::size_t position : {6, 7}) {
        if (position < line.size() && HELP_KEYS.find(line[position]) != std::string_view::npos)
            return line[position];
    }
    // A mark without a key still differs from nullopt, so it ends the section before it.
    return '\0';
}

std::string find_help_file() {
    std::string name(HELP_FILE);
    if (file_readable(name)) return name;
    std::string installed = find_data_file(name);
    // With no copy found, the bare name goes back, so the failed open reports it.
    return installed.empty() ? name : installed;
}

HelpLookup read_help_section(const std::string& path, char key, std::vector<std::string>& lines) {
    lines.clear();
    std::FILE* file = open_input_file(path);
    if (!file) return HelpLookup::no_file;
    std::string line;
    bool inside = false;
    bool found = false;
    for (bool first = true; read_line(file, line, first); first = false) {
        std::optional<char> start = help_section_key(line);
        if (inside) {
            // Any mark ends the section, even one repeating `key`, so only the first match is
            // read.
            if (start) break;
            // read_line never passes on an empty line, so line[0] exists.
            if (line[0] != '<') lines.push_back(line);
        } else if (start && key != '\0' && *start == key) {
            inside = found = true;
        }
    }
    std::fclose(file);
    // A section with no text still counts as found, leaving `lines` empty.
    return found ? HelpLookup::found : HelpLookup::no_section;
}

bool print_help_from(const std::string& path, char key) {
    std::vector<std::string> lines;
    switch (read_help_section(path, key, lines)) {
        case HelpLookup::no_file:
            error("Cannot open help file [%s]", path.c_str());
            return false;
        case HelpLookup::no_section:
            error("No help found in help file");
            return false;
        case HelpLookup::found: break;
    }
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    for (const std::string& line : lines) print("%s", line.c_str());
    return true;
}

bool print_help(char key) { return print_help_from(find_help_file(), key); }

}  // namespace veralin
