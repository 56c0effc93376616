// Residue colouring: the colour table, colour parameter files, printer
// colour files and the colour of every residue of a panel.
//
// A colour parameter file has up to three sections:
//   @rgbindex     one colour a line: name red green blue (reals 0..1)
//   @consensus    symbol = threshold% word word ...   (a column's consensus
//                 symbol: enough of its residues are among the words)
//   @color        word = COLOUR               (always)
//                 word = COLOUR if sym sym... (only where the column's
//                                              consensus is one of them)
// Lines starting with '#' and blank lines are skipped anywhere.  A printer
// colour file holds only "name red green blue" lines that give the named
// colours other values for printing.
//
// The editor owns one ColorState for the whole run; every function here
// works on it and on explicit inputs.  Problems are reported through the
// message functions and the reader carries on with what it has.
//
// Contents: RgbEntry, ConsensusRule, ColorRule, ColorChoice, ColorState;
// set_background_colouring, find_par_file, load_color_file,
// reload_color_file, color_residues, load_print_colors, print_colours,
// print_colour_loader; the Colors menu
// commands toggle_background_colouring, choose_black_and_white,
// choose_default_colors, choose_color_file; color_status_line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quality/panel.h"
#include "quality/postscript.h"
#include "sequences/residue_words.h"
#include "sequences/store.h"

namespace veralin {

inline constexpr int MAX_COLORS = 16;             ///< entries of the colour table, entry 0 included
inline constexpr int MAX_COLOR_FILE_COLORS = 15;  ///< named colours a file may add
inline constexpr int MAX_COLOR_RULES = 100;       ///< consensus rules, and colour rules, kept
inline constexpr int MAX_RULE_WORDS = 20;         ///< words (or symbols) kept per rule
inline constexpr int MAX_COLOR_NAME = 19;         ///< characters of a colour name kept
inline constexpr int MAX_PAR_LINE = 1023;         ///< characters of a file line read

/// One colour of the table.
struct RgbEntry {
    std::string name;                       ///< at most MAX_COLOR_NAME characters
    float red = 0, green = 0, blue = 0;     ///< 0..1
    int screen_red = 0, screen_green = 0, screen_blue = 0;  ///< 0..255: component x 255, truncated
    float print_red = 0, print_green = 0, print_blue = 0;   ///< PostScript values (load_print_colors)
};

/// A column's consensus symbol: `symbol` when at least `threshold` percent
/// of the column's letter residues match the words.
struct ConsensusRule {
    ResidueWord symbol{};              ///< the first alphabet-size characters of its token
    int threshold = 0;                 ///< percent
    std::vector<ResidueWord> words;    ///< at most MAX_RULE_WORDS
};

/// The colour of a residue word, always (kind 1) or where the column's
/// consensus matches one of `symbols` (kind 2).
struct ColorRule {
    ResidueWord word{};                ///< the first alphabet-size characters of its token
    int kind = 1;                      ///< 1 unconditional, 2 conditional
    int color = 0;                     ///< index into rgb_index
    std::vector<ResidueWord> symbols;  ///< kind 2: consensus symbols, at most MAX_RULE_WORDS
};

/// The marked choice of the Colors menu.
enum class ColorChoice { black_and_white, default_colors, color_file };

/// Everything the colouring keeps for the whole run.
struct ColorState {
    std::array<RgbEntry, MAX_COLORS> rgb_index{};  ///< entry 0: the colour of uncoloured residues
    int color_count = 1;                           ///< entries in use; 1 means black and white
    std::vector<ConsensusRule> consensus_rules;    ///< file order, at most MAX_COLOR_RULES
    std::vector<ColorRule> color_rules;            ///< file order, at most MAX_COLOR_RULES
    bool background_colouring = true;              ///< residues drawn on boxes of their colour
    ColorChoice choice = ColorChoice::default_colors;  ///< the marked menu choice
    std::string user_color_file;                   ///< chosen with "Load Color Parameter File"; "" none
    std::string color_file_in_use;                 ///< the file last loaded; "" none

    /// Entry 0 as background colouring says, an otherwise empty table.
    ColorState();
};

/// Entry 0 becomes "WHITE" (1, 1, 1) while `on`, "BLACK" (0.4, 0.4, 0.4)
/// while off; nothing else changes.
void set_background_colouring(ColorState& colors, bool on);

/// `name` when a file of that name can be read in the current directory,
/// else the copy among the installed data files (so an installed program
/// colours out of the box), else nothing.
std::optional<std::string> find_par_file(const std::string& name);

/// Rebuilds the colour table and both rule lists from colour parameter file
/// `file` (nothing or a name that cannot be opened: the status line "No
/// color file found - using black and white." and black and white).  A file
/// without colours of its own gets the default palette of eight (RED, BLUE,
/// GREEN, ORANGE, CYAN, PINK, MAGENTA, YELLOW).  `alphabet_size` is the
/// residue word length: rule words and symbols are cut to it.  Every problem
/// is reported and the reader goes on: a bad colour line ends the table, a
/// bad rule line is dropped, an unknown colour name means entry 0, a file
/// without "@color" colours nothing.  Records the file in color_file_in_use.
void load_color_file(ColorState& colors, const std::optional<std::string>& file, int alphabet_size);

/// The load made whenever a panel gets new sequences: the user's colour
/// file if one was chosen, else "color.par" found afresh.  While "Black and
/// White" is the marked choice it stays black and white.
void reload_color_file(ColorState& colors, int alphabet_size);

/// The colour index of every cell of `panel` (row-major, see panel.h): the
/// first matching colour rule of each residue, 0 for residues without one,
/// for gaps and after a sequence's end.  All 0 in black and white.
std::vector<std::uint8_t> color_residues(const ColorState& colors, const Alignment& store, const PanelRange& panel);

/// The consensus symbol of every column of `panel` (index c - 1): the
/// symbol of the last consensus rule that passes, normalised, or "." when
/// none does.
std::vector<ResidueWord> column_consensus(const ColorState& colors, const Alignment& store, const PanelRange& panel);

/// Sets the print colours of the table for one PostScript run: the screen
/// values first, then the values printer colour file `name` (found as by
/// find_par_file) gives each named colour.  Gives false for an empty name,
/// after "Cannot find printer file %s" or after "Cannot open printer file
/// %s"; the caller then prints with the screen values.  A malformed line
/// ("Problem in parameter file - line %d\n") ends the reading; what was
/// read before it is kept and the result is true.
bool load_print_colors(ColorState& colors, const std::string& name);

/// The colour table as the PostScript writer takes it: entries
/// 0..color_count-1 with their names and screen values, by colour index.
std::vector<PrintColour> print_colours(const ColorState& colors);

/// The loader write_postscript calls with the printer colour file: runs
/// load_print_colors on `colors` (which must outlive the loader) and hands
/// back the print values of the entries in use.
PrintColourLoader print_colour_loader(ColorState& colors);

// The Colors menu.  Each command leaves the panels to be recoloured with
// color_residues by the caller (with color_status_line before and "Done."
// after).

/// "Background Coloring": flips background_colouring and resets entry 0.
void toggle_background_colouring(ColorState& colors);
/// "Black and White": no colours (color_count 1); marks the choice.
void choose_black_and_white(ColorState& colors);
/// "Default Colors": forgets the user's file, loads "color.par" as found by
/// find_par_file; marks the choice.
void choose_default_colors(ColorState& colors, int alphabet_size);
/// "Load Color Parameter File" after the file dialog gave `file`: remembers
/// it, shows "Loading color file: %s\n" and loads it; marks the choice.
void choose_color_file(ColorState& colors, const std::string& file, int alphabet_size);

/// "Coloring sequences..." (display 0), "Coloring profile 1..." (1) or
/// "Coloring profile 2..." (2).
const char* color_status_line(int display_id);

}  // namespace veralin
