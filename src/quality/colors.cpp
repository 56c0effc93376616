// Residue colouring: see colors.h.
//
// Contents: line reading and tokens; the colour table and its default
// palette; find_par_file; load_color_file (colour pass, rules pass);
// reload_color_file; column_consensus and color_residues; load_print_colors;
// the Colors menu commands.
#include "quality/colors.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/data_files.h"
#include "base/messages.h"

namespace veralin {

namespace {

// ---- Lines and tokens ------------------------------------------------------

// Closes the file when it goes away.
struct FileCloser {
    // May be null: the loaders below wrap the result of fopen before they test it, so the
    // destructor has to check.
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// The next line without its line end ("\n" or "\r\n"), cut to MAX_PAR_LINE
// characters (the rest of a longer line is dropped).  False at the end.
bool read_par_line(std::FILE* in, std::string& line) {
    // A last line without a line end still counts, and an empty line returns true with `line`
    // empty; only reading nothing at all before EOF gives false.
    line.clear();
    int ch;
    bool any = false;
    while ((ch = std::fgetc(in)) != EOF) {
        any = true;
        if (ch == '\n') break;
        // One character more than the limit is kept, so a line of exactly MAX_PAR_LINE characters
        // ending in "\r\n" arrives with its '\r' as the extra one, and the resize below removes
        // just that.
        if (line.size() < static_cast<std::size_t>(MAX_PAR_LINE) + 1) line.push_back(static_cast<char>(ch));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r' && line.size() <= static_cast<std::size_t>(MAX_PAR_LINE)) line.pop_back();
    if (line.size() > static_cast<std::size_t>(MAX_PAR_LINE)) line.resize(MAX_PAR_LINE);
    return true;
}

// Comment lines ('#' first) and lines of white space only.
bool skipped_line(std::string_view line) {
    // Only a '#' in the first place makes a comment; " # x" is an ordinary line. An empty line
    // counts as skipped, so callers may look at line[0] once this has returned false.
    if (!line.empty() && line[0] == '#') return true;
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// The tokens of `line` between any of the characters of `separators`.
void split_tokens(std::string_view line, std::string_view separators, std::vector<std::string_view>& tokens) {
    // The tokens are views into the caller's line and hold only until it is read over. A run of
    // separators counts as one, so no token is empty, which the rule parsers rely on when they
    // test tokens[1][0].
    tokens.clear();
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && separators.find(line[p]) != std::string_view::npos) ++p;
        if (p >= line.size()) break;
        std::size_t end = p;
        while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
        tokens.push_back(line.substr(p, end - p));
        p = end;
    }
}

constexpr std::string_view kRgbSeparators = " \t\r\n";
// The colon separates here too, so the words of a rule may be written "a:b:c". The "=" is no
// separator and has to stand apart as a token of its own.
constexpr std::string_view kRuleSeparators = " \t\r\n:";

// Table entries and the names looked up later are both cut here, so an overlong name still finds
// its entry.
std::string color_name(std::string_view token) {
    return std::string(token.substr(0, MAX_COLOR_NAME));
}

// A colour component as written, held to 0..1 (text that is no number is 0).
float component(std::string_view token) {
    // strtod needs a terminated string, which a view into the middle of a line is not.
    const std::string text(token);
    const double value = std::strtod(text.c_str(), nullptr);
    // The test is negated because every comparison with NaN is false; `value <= 0.0` would let NaN
    // through.
    if (!(value > 0.0)) return 0.0f;  // also NaN
    if (value > 1.0) return 1.0f;
    return static_cast<float>(value);
}

// The integer at the start of `token` ("50%" is 50), held to the int range.
int leading_integer(std::string_view token) {
    const std::string text(token);
    errno = 0;
    // strtoll stops at the first character that is no digit and gives 0 when there is no number.
    // Beyond the long long range it returns that range's limit, so the two tests below catch such
    // values as well.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// ---- The colour table ------------------------------------------------------

void set_entry(RgbEntry& entry, std::string name, float red, float green, float blue) {
    // Components must already lie in 0..1. Screen values are truncated, not rounded: 0.9 becomes
    // 229 and 0.5 becomes 127. The printer values start out equal to the display colour until
    // load_print_colors replaces them.
    entry.name = std::move(name);
    entry.red = red;
    entry.green = green;
    entry.blue = blue;
    entry.screen_red = static_cast<int>(red * 255.0f);
    entry.screen_green = static_cast<int>(green * 255.0f);
    entry.screen_blue = static_cast<int>(blue * 255.0f);
    entry.print_red = red;
    entry.print_green = green;
    entry.print_blue = blue;
}

struct PaletteColor {
    const char* name;
    float red, green, blue;
};

// The order fixes the table places: default_palette puts the first colour at index 1, since index
// 0 belongs to the background entry.
constexpr PaletteColor kDefaultPalette[] = {
    {"RED", 0.9f, 0.1f, 0.1f},  {"BLUE", 0.1f, 0.1f, 0.7f},    {"GREEN", 0.1f, 0.9f, 0.1f},
    {"ORANGE", 0.9f, 0.6f, 0.3f}, {"CYAN", 0.1f, 0.9f, 0.9f},  {"PINK", 0.9f, 0.5f, 0.5f},
    {"MAGENTA", 0.9f, 0.1f, 0.9f}, {"YELLOW", 0.9f, 0.9f, 0.0f},
};

// Entry 0 is set anew rather than emptied, so it always has a name and a colour for find_color to
// fall back on. A color_count of 1 means that only this entry exists, which load_color_file tests
// after the colour pass.
void reset_tables(ColorState& colors) {
    for (int i = 1; i < MAX_COLORS; ++i) colors.rgb_index[i] = RgbEntry{};
    set_background_colouring(colors, colors.background_colouring);
    colors.color_count = 1;
    colors.consensus_rules.clear();
    colors.color_rules.clear();
}

// Fills places 1 to 8 and leaves color_count at 9, as the count includes entry 0.
void default_palette(ColorState& colors) {
    int i = 1;
    for (const PaletteColor& c : kDefaultPalette) set_entry(colors.rgb_index[i++], c.name, c.red, c.green, c.blue);
    colors.color_count = i;
}

// ---- load_color_file -------------------------------------------------------

// The colour pass: the entries after "@rgbindex" up to the next "@" line.
void read_rgb_index(ColorState& colors, std::FILE* in) {
    std::string line;
    bool found = false;
    // The header must be the whole line: "@rgbindex" followed by a blank is not recognised.
    while (read_par_line(in, line))
        if (line == "@rgbindex") {
            found = true;
            break;
        }
    if (!found) return;
    std::vector<std::string_view> tokens;
    while (read_par_line(in, line)) {
        if (skipped_line(line)) continue;
        if (line[0] == '@') break;
        split_tokens(line, kRgbSeparators, tokens);
        // A malformed entry ends the colour pass, but the colours read before it stay in the
        // table.
        if (tokens.size() != 4) {
            error("Problem in color rgb index - line %d\n", colors.color_count + 1);
            break;
        }
        set_entry(colors.rgb_index[colors.color_count], color_name(tokens[0]), component(tokens[1]),
                  component(tokens[2]), component(tokens[3]));
        ++colors.color_count;
        // The count includes entry 0, so the file can fill places 1..MAX_COLOR_FILE_COLORS, and
        // reading stops once the last of them is taken.
        if (colors.color_count > MAX_COLOR_FILE_COLORS) {
            warning("Only using first %d colors in rgb index.", MAX_COLORS);
            break;
        }
    }
}

// Up to MAX_RULE_WORDS words from tokens[from..], cut to the word size.
std::vector<ResidueWord> rule_words(const std::vector<std::string_view>& tokens, std::size_t from, int size) {
    std::vector<ResidueWord> words;
    // A `from` past the last token gives an empty list, as for a colour rule without "if". Words
    // beyond the limit are dropped without a message.
    for (std::size_t t = from; t < tokens.size() && words.size() < static_cast<std::size_t>(MAX_RULE_WORDS); ++t)
        words.push_back(make_word(tokens[t], size));
    return words;
}

// "symbol = threshold words..."; false (after its message) for a bad line.
bool parse_consensus_rule(const std::vector<std::string_view>& tokens, int size, ConsensusRule& rule) {
    // "x = 60% a:b" arrives as x, =, 60%, a, b and gives symbol x, threshold 60 and the words a
    // and b. Three tokens are enough; the rule then has no words and matches no residue.
    if (tokens.size() < 3 || tokens[1][0] != '=') {
        error("Wrong format in consensus list");
        return false;
    }
    rule.symbol = make_word(tokens[0], size);
    rule.threshold = leading_integer(tokens[2]);
    rule.words = rule_words(tokens, 3, size);
    return true;
}

// "word = COLOUR [if symbols...]"; false (after its message) for a bad line.
// The colour is looked up by the caller.
bool parse_color_rule(const std::vector<std::string_view>& tokens, int size, ColorRule& rule) {
    if (tokens.size() < 3 || tokens[1][0] != '=' || (tokens.size() > 3 && tokens[3] != "if")) {
        error("Wrong format in color list");
        return false;
    }
    rule.word = make_word(tokens[0], size);
    // Kind 1 applies whatever the consensus is; kind 2 applies only where the column's consensus
    // symbol is among the words after "if". "g = ORANGE" is kind 1, "g = ORANGE if G:P" is kind 2
    // with the symbols G and P.
    rule.kind = tokens.size() == 3 ? 1 : 2;
    rule.symbols = rule_words(tokens, 4, size);
    return true;
}

// The last entry named `name`, or 0 after "%s not found in rgb index - using %s".
int find_color(const ColorState& colors, const std::string& name) {
    // Searching from the end makes the later of two entries with the same name win. Entry 0 is
    // included, so a rule can name the background colour.
    for (int i = colors.color_count - 1; i >= 0; --i)
        if (colors.rgb_index[i].name == name) return i;
    error("%s not found in rgb index - using %s", name.c_str(), colors.rgb_index[0].name.c_str());
    return 0;
}

// The rules pass over the whole file.
void read_rules(ColorState& colors, std::FILE* in, int size) {
    // Lines before the first "@consensus" or "@color" are ignored, which is how colour entries at
    // the head of the file are passed over. Both sections may occur more than once; their rules
    // are appended in file order, and that order matters when colouring.
    enum class Section { none, consensus, color };
    Section section = Section::none;
    bool color_met = false, too_many_consensus = false, too_many_colors = false;
    std::string line;
    std::vector<std::string_view> tokens;
    while (read_par_line(in, line)) {
        if (skipped_line(line)) continue;
        if (line == "@consensus") {
            section = Section::consensus;
            continue;
        }
        if (line == "@color") {
            section = Section::color;
            color_met = true;
            continue;
        }
        // Other "@" lines are skipped and leave the current section as it is.
        if (line[0] == '@' || section == Section::none) continue;
        split_tokens(line, kRuleSeparators, tokens);
        if (section == Section::consensus) {
            ConsensusRule rule;
            // A bad rule costs only its own line, unlike a bad colour entry, which ends its pass.
            if (!parse_consensus_rule(tokens, size, rule)) continue;
            if (colors.consensus_rules.size() >= static_cast<std::size_t>(MAX_COLOR_RULES)) {
                // The message is given once for each kind of rule; further rules of that kind are
                // dropped.
                if (!too_many_consensus) error("Too many parameters in color file");
                too_many_consensus = true;
                continue;
            }
            colors.consensus_rules.push_back(std::move(rule));
        } else {
            ColorRule rule;
            if (!parse_color_rule(tokens, size, rule)) continue;
            if (colors.color_rules.size() >= static_cast<std::size_t>(MAX_COLOR_RULES)) {
                if (!too_many_colors) error("Too many parameters in color file");
                too_many_colors = true;
                continue;
            }
            // The rule keeps the index, not the name, so the colour table must be complete before
            // this pass. Looking up only after the limit test avoids "not found" messages for
            // dropped rules.
            rule.color = find_color(colors, color_name(tokens[2]));
            colors.color_rules.push_back(std::move(rule));
        }
    }
    if (!color_met) error("@color not found in parameter file - using defaults\n");
}

}  // namespace

// Gives entry 0 its name and colour before any file is loaded.
ColorState::ColorState() { set_background_colouring(*this, true); }

// Only entry 0 changes, and rules hold indices, so a loaded table and its rules stay valid. The
// entry's printer colour is overwritten too.
void set_background_colouring(ColorState& colors, bool on) {
    colors.background_colouring = on;
    if (on)
        set_entry(colors.rgb_index[0], "WHITE", 1.0f, 1.0f, 1.0f);
    else
        set_entry(colors.rgb_index[0], "BLACK", 0.4f, 0.4f, 0.4f);
}

// The name as given comes first, so a readable file there takes precedence over the installed one.
std::optional<std::string> find_par_file(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (file_readable(name)) return name;
    std::string installed = find_data_file(name);
    if (!installed.empty()) return installed;
    return std::nullopt;
}

void load_color_file(ColorState& colors, const std::optional<std::string>& file, int alphabet_size) {
    // A missing name and a file that cannot be opened are treated alike: the message, the default
    // palette, no rules, and an empty color_file_in_use.
    std::FILE* in = file ? std::fopen(file->c_str(), "r") : nullptr;
    FileCloser closer{in};
    if (!in) info("No color file found - using black and white.");
    reset_tables(colors);
    colors.color_file_in_use = in ? *file : "";
    if (in) read_rgb_index(colors, in);
    // No usable colour came from a file. The palette has to be in place before read_rules, which
    // looks up colour names in the table.
    if (colors.color_count == 1) default_palette(colors);
    if (!in) return;
    // The colour pass stopped somewhere in the file or at its end; rules may stand anywhere, so
    // the second pass starts again from the top.
    std::rewind(in);
    read_rules(colors, in, alphabet_size);
}

void reload_color_file(ColorState& colors, int alphabet_size) {
    // A count of 1 is enough to switch colouring off, because color_residues returns all zeros
    // below 2. The rules stay in memory unused.
    if (colors.choice == ColorChoice::black_and_white) {
        colors.color_count = 1;
        return;
    }
    if (!colors.user_color_file.empty())
        load_color_file(colors, colors.user_color_file, alphabet_size);
    else
        load_color_file(colors, find_par_file("color.par"), alphabet_size);
}

// ---- Colouring -------------------------------------------------------------

namespace {

// What both colouring functions need of the panel's columns: per column
// the winning consensus rule (-1 none), and the tables of the residue codes
// met in the panel.
struct ConsensusPass {
    std::vector<int> winner;  // [c - 1]
};

// Per column, the last consensus rule that passes.  Letter counts and the
// matches of each rule are taken per distinct code, from tables built only
// for the codes the panel holds.
ConsensusPass consensus_pass(const ColorState& colors, const Alignment& store, const PanelRange& panel) {
    // Works in two steps: first, for each code present, whether it is a letter and how many words
    // of each rule it matches; then, column by column, counts of codes are combined with those
    // tables, so words are not compared again for every cell.
    ConsensusPass pass;
    pass.winner.assign(static_cast<std::size_t>(panel.columns), -1);
    const std::size_t rules = colors.consensus_rules.size();
    if (rules == 0 || panel.count == 0) return pass;
    const Alphabet& alphabet = store.alphabet;
    const int n = alphabet.count();
    const int size = alphabet.size;

    // Which residue codes occur, and for those: a letter first? how many
    // words of each rule match?
    std::vector<std::uint8_t> present(static_cast<std::size_t>(n), 0);
    for (int r = 0; r < panel.count; ++r) {
        // Sequences are numbered from 1 and panel.first is the number of those before the panel,
        // so row 0 is sequence first + 1.
        const int s = panel.first + 1 + r;
        for (int c = 1; c <= store.seq_lengths[s]; ++c) {
            const int code = store.seq_residues[s][c];
            if (alphabet.is_residue(code)) present[code] = 1;
        }
    }
    std::vector<std::uint8_t> letter(static_cast<std::size_t>(n), 0);
    std::vector<int> matches(rules * static_cast<std::size_t>(n), 0);
    for (int code = 0; code < n; ++code) {
        if (!present[code]) continue;
        const ResidueWord word = normalise_word(alphabet.table[code], size);
        letter[code] = std::isalpha(static_cast<unsigned char>(word[0])) ? 1 : 0;
        for (std::size_t k = 0; k < rules; ++k) {
            int m = 0;
            // Each listed word that matches adds one, so a residue matching two words of a rule
            // counts twice in that rule's percentage.
            for (const ResidueWord& w : colors.consensus_rules[k].words) m += words_match(word, w, size) ? 1 : 0;
            matches[k * n + code] = m;
        }
    }

    // All zero between columns. `distinct` records which entries a column touched, so that only
    // those are summed and cleared.
    std::vector<int> count(static_cast<std::size_t>(n), 0);
    std::vector<int> distinct;
    distinct.reserve(static_cast<std::size_t>(panel.count));
    for (int c = 1; c <= panel.columns; ++c) {
        distinct.clear();
        long long letters = 0;
        for (int r = 0; r < panel.count; ++r) {
            const int code = panel_code(store, panel.first + 1 + r, c);
            // Gaps and residues that do not begin with a letter are left out of the total as well
            // as the matches, so percentages are of the letters in the column, not of the
            // sequences.
            if (!alphabet.is_residue(code) || !letter[code]) continue;
            if (count[code]++ == 0) distinct.push_back(code);
            ++letters;
        }
        // A column without letters keeps -1, even if a rule has threshold 0; the test also
        // prevents a division by zero.
        if (letters > 0) {
            for (std::size_t k = 0; k < rules; ++k) {
                long long m = 0;
                for (int code : distinct) m += static_cast<long long>(count[code]) * matches[k * n + code];
                // The percentage is truncated: 5 matches among 8 letters give 500 / 8 = 62, which
                // passes a threshold of 60 but not 63. There is no break, so a later passing rule
                // replaces an earlier one.
                if (m * 100 / letters >= colors.consensus_rules[k].threshold) pass.winner[c - 1] = static_cast<int>(k);
            }
        }
        // Needed for the next column: a count left above zero would keep its code out of
        // `distinct`.
        for (int code : distinct) count[code] = 0;
    }
    return pass;
}

ResidueWord consensus_symbol(const ColorState& colors, int winner, int size) {
    // Columns where no rule passed get ".", so a colour rule can ask for them by listing "." after
    // "if".
    if (winner < 0) return make_word(".", size);
    return normalise_word(colors.consensus_rules[winner].symbol, size);
}

}  // namespace

std::vector<ResidueWord> column_consensus(const ColorState& colors, const Alignment& store, const PanelRange& panel) {
    const ConsensusPass pass = consensus_pass(colors, store, panel);
    std::vector<ResidueWord> symbols;
    symbols.reserve(pass.winner.size());
    for (int w : pass.winner) symbols.push_back(consensus_symbol(colors, w, store.alphabet.size));
    return symbols;
}

std::vector<std::uint8_t> color_residues(const ColorState& colors, const Alignment& store, const PanelRange& panel) {
    // One byte per cell, row after row; 0 is the background entry and stays wherever no rule
    // applies.
    std::vector<std::uint8_t> out(panel.cells(), 0);
    if (colors.color_count < 2 || panel.count == 0 || panel.columns == 0) return out;
    const ConsensusPass pass = consensus_pass(colors, store, panel);
    const Alphabet& alphabet = store.alphabet;
    const int n = alphabet.count();
    const int size = alphabet.size;
    // Outcome 0 stands for no winning rule and outcome k + 1 for consensus rule k, which turns the
    // winner's -1 into a usable index.
    const std::size_t outcomes = colors.consensus_rules.size() + 1;  // winner + 1

    // Does conditional rule i accept consensus outcome o?
    const std::size_t color_rules = colors.color_rules.size();
    // Whether a conditional rule accepts depends only on the consensus outcome, so it is settled
    // here once for each pair instead of for each cell. Rows for unconditional rules stay 0 and
    // are not read.
    std::vector<std::uint8_t> accepts(color_rules * outcomes, 0);
    for (std::size_t i = 0; i < color_rules; ++i) {
        const ColorRule& rule = colors.color_rules[i];
        if (rule.kind != 2) continue;
        for (std::size_t o = 0; o < outcomes; ++o) {
            const ResidueWord symbol = consensus_symbol(colors, static_cast<int>(o) - 1, size);
            for (const ResidueWord& s : rule.symbols)
                if (words_match(s, symbol, size)) {
                    accepts[i * outcomes + o] = 1;
                    break;
                }
        }
    }

    // The colour of (outcome, code), found once: 0xFF not yet known.
    constexpr std::uint8_t kUnknown = 0xFF;
    std::vector<std::uint8_t> memo(outcomes * static_cast<std::size_t>(n), kUnknown);
    // Rules are tried in file order and the first that applies decides, the reverse of the
    // consensus rules, where the last wins. A conditional rule whose symbols do not accept the
    // outcome lets the search go on, so conditional rules belong before an unconditional one for
    // the same residue. Colour indices must fit a byte.
    auto colour_of = [&](std::size_t outcome, int code) -> std::uint8_t {
        std::uint8_t& known = memo[outcome * n + code];
        if (known != kUnknown) return known;
        std::uint8_t result = 0;
        const ResidueWord& word = alphabet.table[code];
        for (std::size_t i = 0; i < color_rules; ++i) {
            const ColorRule& rule = colors.color_rules[i];
            if (!words_match(rule.word, word, size)) continue;
            if (rule.kind == 1) {
                result = static_cast<std::uint8_t>(rule.color);
                break;
            }
            if (rule.kind != 2) break;
            if (accepts[i * outcomes + outcome]) {
                result = static_cast<std::uint8_t>(rule.color);
                break;
            }
        }
        known = result;
        return result;
    };

    for (int r = 0; r < panel.count; ++r) {
        const int s = panel.first + 1 + r;
        std::uint8_t* row = out.data() + static_cast<std::size_t>(r) * panel.columns;
        // Cells beyond a shorter sequence's end keep 0, and residues beyond the panel's columns
        // are left out.
        const int length = std::min(store.seq_lengths[s], panel.columns);
        for (int c = 1; c <= length; ++c) {
            const int code = store.seq_residues[s][c];
            if (!alphabet.is_residue(code)) continue;
            row[c - 1] = colour_of(static_cast<std::size_t>(pass.winner[c - 1] + 1), code);
        }
    }
    return out;
}

// ---- Printer colours -------------------------------------------------------

bool load_print_colors(ColorState& colors, const std::string& name) {
    // Done before anything can fail, so a false return leaves every entry printing in its display
    // colour rather than in that of an earlier printer file.
    for (RgbEntry& e : colors.rgb_index) {
        e.print_red = e.red;
        e.print_green = e.green;
        e.print_blue = e.blue;
    }
    if (name.empty()) return false;
    const std::optional<std::string> path = find_par_file(name);
    if (!path) {
        error("Cannot find printer file %s", name.c_str());
        return false;
    }
    std::FILE* in = std::fopen(path->c_str(), "r");
    FileCloser closer{in};
    if (!in) {
        error("Cannot open printer file %s", name.c_str());
        return false;
    }
    std::string line;
    std::vector<std::string_view> tokens;
    // Counts comments and blank lines too, so the message gives the place in the file.
    int line_number = 0;
    while (read_par_line(in, line)) {
        ++line_number;
        if (skipped_line(line)) continue;
        split_tokens(line, kRgbSeparators, tokens);
        // Reading stops here, but the colours already set stay and the function still returns
        // true.
        if (tokens.size() != 4) {
            error("Problem in parameter file - line %d\n", line_number);
            break;
        }
        const std::string entry_name = color_name(tokens[0]);
        const float red = component(tokens[1]), green = component(tokens[2]), blue = component(tokens[3]);
        // There is no break: all entries sharing the name get the colour, entry 0 included. A name
        // not in the table is ignored, and a later line for the same name overrides an earlier
        // one.
        for (int i = 0; i < colors.color_count; ++i) {
            RgbEntry& e = colors.rgb_index[i];
            if (e.name != entry_name) continue;
            e.print_red = red;
            e.print_green = green;
            e.print_blue = blue;
        }
    }
    return true;
}

// Gives the display colours in table order; print_colour_loader depends on that order to match
// entries by place.
std::vector<PrintColour> print_colours(const ColorState& colors) {
    std::vector<PrintColour> out;
    for (int i = 0; i < colors.color_count; ++i) {
        const RgbEntry& e = colors.rgb_index[i];
        out.push_back({e.name, e.red, e.green, e.blue});
    }
    return out;
}

PrintColourLoader print_colour_loader(ColorState& colors) {
    // The state is captured by reference, so it must outlive the returned loader, and each call
    // also changes its printer colours. When loading fails, `out` is left as it was.
    return [&colors](const std::string& colour_file, std::vector<PrintColour>& out) {
        if (!load_print_colors(colors, colour_file)) return false;
        for (std::size_t i = 0; i < out.size() && i < static_cast<std::size_t>(colors.color_count); ++i) {
            const RgbEntry& e = colors.rgb_index[i];
            if (out[i].name != e.name) continue;  // a table the display was not coloured with
            out[i].red = e.print_red;
            out[i].green = e.print_green;
            out[i].blue = e.print_blue;
        }
        return true;
    };
}

// ---- The Colors menu -------------------------------------------------------

void toggle_background_colouring(ColorState& colors) {
    set_background_colouring(colors, !colors.background_colouring);
}

void choose_black_and_white(ColorState& colors) {
    // The table and rules are not cleared; recording the choice makes a later reload_color_file
    // keep the count at 1.
    colors.color_count = 1;
    colors.choice = ColorChoice::black_and_white;
}

void choose_default_colors(ColorState& colors, int alphabet_size) {
    // With the user's file name cleared, reload_color_file goes back to "color.par" too.
    colors.user_color_file.clear();
    colors.choice = ColorChoice::default_colors;
    load_color_file(colors, find_par_file("color.par"), alphabet_size);
}

void choose_color_file(ColorState& colors, const std::string& file, int alphabet_size) {
    // Stored before loading, so a later reload tries this file again even if it cannot be opened
    // now. The path is used as given, without the search of find_par_file.
    colors.user_color_file = file;
    colors.choice = ColorChoice::color_file;
    info("Loading color file: %s\n", file.c_str());
    load_color_file(colors, file, alphabet_size);
}

const char* color_status_line(int display_id) {
    // Any number other than 1 or 2 gets the general text.
    switch (display_id) {
    case 1: return "Coloring profile 1...";
    case 2: return "Coloring profile 2...";
    default: return "Coloring sequences...";
    }
}

}  // namespace veralin
