// Command-line options: see options.h.
//
// Contents: the three tables; parse_options; match_choice;
// print_option_list; the value scans and the parameter rules; prepare_run,
// dispatch_batch, run_front_end.
#include "frontend/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "base/help.h"
#include "base/messages.h"
#include "scoring/gap_penalties.h"
#include "scoring/matrices.h"
#include "sequences/readers.h"

namespace veralin {

namespace {

// Turns the command-line words into settings in the shared ProcessState and a FrontEndPlan, then
// runs the batch operation the plan selects. parse_options notes the position of each recognised
// option in CommandLine::slots, and prepare_run looks the options up there in a fixed order:
// alphabet size, sequence file, parameters, profiles, run mode, actions. That order matters
// because later steps test what earlier ones loaded or set, such as store_empty and profile_mode.
// An error that stops the run comes back as ended(1). Otherwise run_front_end dispatches the plan
// in batch mode and returns it undispatched in interactive mode.
constexpr const char* score_choices[] = {"percent", "absolute"};
constexpr const char* bootlabels_choices[] = {"node", "branch"};
// The order of the words is their meaning: match_choice returns the index and apply_parameters
// switches on it, so gcg is 0, gde 1, pir 2 and phylip 3. Reordering a choice list without
// changing its use there selects the wrong setting.
constexpr const char* output_choices[] = {"gcg", "gde", "pir", "phylip"};
constexpr const char* outputtree_choices[] = {"nj", "phylip", "dist"};
constexpr const char* outorder_choices[] = {"input", "aligned"};
constexpr const char* case_choices[] = {"lower", "upper"};
constexpr const char* seqnos_choices[] = {"off", "on"};
constexpr const char* gapmaskout_choices[] = {"structure", "mask", "both", "none"};

using T = OptionType;
using O = OptionId;

const OptionRow file_table[] = {
    {"infile", O::infile, T::file, {}},
    {"profile1", O::profile1, T::file, {}},
    {"profile2", O::profile2, T::file, {}},
};

// "help" and "check" share one slot, so either prints the help. "bootstrap" is T::none because its
// trial count is optional; prepare_run reads the count itself when there is one.
const OptionRow action_table[] = {
    {"help", O::help, T::none, {}},
    {"check", O::help, T::none, {}},
    {"options", O::options, T::none, {}},
    {"align", O::align, T::none, {}},
    {"newtree", O::newtree, T::file, {}},
    {"usetree", O::usetree, T::file, {}},
    {"newtree1", O::newtree1, T::file, {}},
    {"usetree1", O::usetree1, T::file, {}},
    {"newtree2", O::newtree2, T::file, {}},
    {"usetree2", O::usetree2, T::file, {}},
    {"bootstrap", O::bootstrap, T::none, {}},
    {"tree", O::tree, T::none, {}},
    {"quicktree", O::quicktree, T::none, {}},
    {"convert", O::convert, T::none, {}},
    {"interactive", O::interactive, T::none, {}},
    {"batch", O::batch, T::none, {}},
};

// Names are compared whole, so "profile" here does not collide with "profile1" in file_table. Row
// order is also the order of the printed listing.
const OptionRow parameter_table[] = {
    {"alphabet", O::alphabet, T::integer, {}},
    {"profile", O::profile, T::none, {}},
    {"sequences", O::sequences, T::none, {}},
    {"matrix", O::matrix, T::file, {}},
    {"chargapfile", O::chargapfile, T::file, {}},
    {"negative", O::negative, T::none, {}},
    {"gapopen", O::gapopen, T::real, {}},
    {"gapext", O::gapext, T::real, {}},
    {"endgaps", O::endgaps, T::none, {}},
    {"nohgap", O::nohgap, T::none, {}},
    {"hgapresidues", O::hgapresidues, T::string, {}},
    {"maxdiv", O::maxdiv, T::integer, {}},
    {"gapdist", O::gapdist, T::integer, {}},
    {"pwmatrix", O::pwmatrix, T::file, {}},
    {"pwgapopen", O::pwgapopen, T::real, {}},
    {"pwgapext", O::pwgapext, T::real, {}},
    {"ktuple", O::ktuple, T::integer, {}},
    {"window", O::window, T::integer, {}},
    {"pairgap", O::pairgap, T::integer, {}},
    {"topdiags", O::topdiags, T::integer, {}},
    {"score", O::score, T::choice, score_choices},
    {"seed", O::seed, T::integer, {}},
    {"tossgaps", O::tossgaps, T::none, {}},
    {"bootlabels", O::bootlabels, T::choice, bootlabels_choices},
    {"debug", O::debug, T::integer, {}},
    {"output", O::output, T::choice, output_choices},
    {"outputtree", O::outputtree, T::choice, outputtree_choices},
    {"outfile", O::outfile, T::file, {}},
    {"outorder", O::outorder, T::choice, outorder_choices},
    {"case", O::output_case, T::choice, case_choices},
    {"seqnos", O::seqnos, T::choice, seqnos_choices},
    {"outlen", O::outlen, T::integer, {}},
    {"linewidth", O::linewidth, T::integer, {}},
    {"nogapmask1", O::nogapmask1, T::none, {}},
    {"nogapmask2", O::nogapmask2, T::none, {}},
    {"gapmaskout", O::gapmaskout, T::choice, gapmaskout_choices},
};

// Longest residue word, the largest alphabet size.
constexpr int MAX_ALPHABET_SIZE = static_cast<int>(std::tuple_size_v<ResidueWord>);

// The enumerator's value is used directly as an index into CommandLine::slots, so slots needs an
// entry for each OptionId.
std::size_t index_of(OptionId id) { return static_cast<std::size_t>(id); }

// Works on its own copy and changes only ASCII A to Z, so the result does not depend on the locale
// and other bytes pass through untouched.
std::string lower_case(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Parameter options whose value is a file name, which keeps its case.
bool names_a_file(OptionId id) {
    // These are the T::file rows of parameter_table. A new file-valued parameter has to be added
    // here too, or parse_options lower-cases its name and the file may not be found on a
    // case-sensitive system.
    return id == O::matrix || id == O::pwmatrix || id == O::chargapfile || id == O::outfile;
}

const char* listing_suffix(OptionType type) {
    switch (type) {
        case T::none: return " ";
        case T::integer: return "=n ";
        case T::real: return "=f ";
        case T::string: return "=string ";
        case T::file: return "=filename ";
        // Empty because print_option_list writes the choices itself, as in "/score=percent OR
        // absolute".
        case T::choice: return "";
    }
    return "";
}

}  // namespace

// The spans view tables of static storage duration, so callers may keep them for the whole run.
std::span<const OptionRow> file_options() { return file_table; }
std::span<const OptionRow> action_options() { return action_table; }
std::span<const OptionRow> parameter_options() { return parameter_table; }

// Returns a reference, so the empty result has to be a static object rather than a temporary.
// Empty covers two cases: the option was not given, or it was given without "=". Callers that must
// tell them apart use given().
const std::optional<std::string>& CommandLine::value(OptionId id) const {
    static const std::optional<std::string> absent;
    int position = slots[index_of(id)];
    // A negative slot marks an option that was not given. The size test covers a CommandLine whose
    // values were never filled, as after parsing an empty argument list.
    if (position < 0 || static_cast<std::size_t>(position) >= values.size()) return absent;
    return values[static_cast<std::size_t>(position)];
}

// ---------------------------------------------------------------------------
// Option parser and choice matcher

int parse_options(const std::vector<std::string>& args, CommandLine& line) {
    // Starts from a fresh object so nothing survives from an earlier parse. After a return of -1
    // the line may be partly filled and should not be used.
    line = CommandLine();
    if (args.empty()) return 0;
    if (args.size() > static_cast<std::size_t>(MAX_ARGUMENTS)) {
        print("Error: too many command line arguments\n");
        return -1;
    }
    const std::size_t count = args.size();
    line.names.assign(count, std::string());
    line.values.assign(count, std::nullopt);
    std::vector<bool> matched(count, false);

    for (std::size_t i = 0; i < count; ++i) {
        std::string text = args[i];
        // Only the first argument can be a bare sequence file name. It is marked as matched here
        // so that the table passes and the unknown-option check leave it alone.
        if (i == 0 && (text.empty() || text[0] != '/')) {
            line.sequence_file_name = text;
            matched[i] = true;
            continue;
        }
        // Drops the leading option character. An empty argument after the first stays empty,
        // matches no row and is reported as an unknown option.
        if (!text.empty()) text.erase(0, 1);
        // Splits at the first "=", so "/outfile=a=b" gives the name "outfile" and the value "a=b".
        std::size_t eq = text.find('=');
        if (eq == std::string::npos) {
            line.names[i] = text;
        } else {
            line.names[i] = lower_case(text.substr(0, eq));
            // "/matrix=" stores an empty string, which differs from the nullopt left by "/matrix":
            // the first passes the missing-value check below and is dealt with by the option's own
            // rule, the second stops the parse.
            line.values[i] = text.substr(eq + 1);
        }
    }

    // Parameters first, then files, then actions; the later of two equal
    // options counts because its position overwrites the earlier one.
    const std::span<const OptionRow> tables[] = {parameter_table, file_table, action_table};
    // One pass over the arguments per table, so a missing value for a parameter is reported before
    // one for a file or action option, even if it stands later on the command line.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < count; ++i) {
            if (matched[i]) continue;
            for (const OptionRow& row : tables[pass]) {
                if (line.names[i] != row.name) continue;
                matched[i] = true;
                // A value given to a T::none option is not an error; it stays in line.values,
                // which is how "/bootstrap=500" reaches prepare_run.
                if (row.type != T::none && !line.values[i]) {
                    if (pass == 0)
                        print("Error: parameter required for %s\n", row.name);
                    else
                        print("Error: parameter required for /%s\n", row.name);
                    return -1;
                }
                // Parameter values are lower-cased so that they match the lower-case choice words:
                // "/output=GDE" becomes "gde". Values from the file and action passes keep their
                // case because they can be file names.
                if (pass == 0 && line.values[i] && !names_a_file(row.slot))
                    line.values[i] = lower_case(*line.values[i]);
                line.slots[index_of(row.slot)] = static_cast<int>(i);
                break;
            }
        }
    }
    // Runs after all the passes, since an argument is unknown only once no table has claimed it. A
    // missing value is therefore reported ahead of an unknown option.
    for (std::size_t i = 0; i < count; ++i) {
        if (!matched[i]) {
            print("Error: unknown option %c%s\n", '/', line.names[i].c_str());
            return -1;
        }
    }
    return static_cast<int>(count);
}

// Looks at one character position at a time and stops at the first where exactly one choice
// agrees; the rest of the value is not examined. With the output choices, "gde" has two agreeing
// words at "g" and one at "d", giving index 1. A lone "g" runs out while still ambiguous and gives
// -1, as does an empty value.
int match_choice(std::string_view value, std::span<const char* const> choices) {
    for (std::size_t position = 0; position < value.size(); ++position) {
        int agreeing = 0;
        int last = -1;
        for (std::size_t c = 0; c < choices.size(); ++c) {
            std::string_view word = choices[c];
            if (position < word.size() && word[position] == value[position]) {
                ++agreeing;
                last = static_cast<int>(c);
            }
        }
        if (agreeing == 0) return -1;
        if (agreeing == 1) return last;
    }
    return -1;
}

void print_option_list() {
    print("veralin option list:-\n");
    // The tables are listed in this order, actions first, which is not the order parse_options
    // searches them in.
    for (auto table : {action_options(), file_options(), parameter_options()}) {
        for (const OptionRow& row : table) {
            print("\t\t%c%s%s", '/', row.name, listing_suffix(row.type));
            if (row.type == T::choice) {
                for (std::size_t c = 0; c < row.choices.size(); ++c)
                    print(c == 0 ? "=%s" : " OR %s", row.choices[c]);
            }
            print("\n");
        }
    }
}

// ---------------------------------------------------------------------------
// Value scans and the parameter rules

namespace {

// The leading number of `text` the way a formatted scan reads it: blanks,
// an optional sign, then digits (and for reals a fraction and an exponent).
// Absent when no number starts the text or when it does not fit the type.
std::optional<long> scan_integer(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long v = std::strtol(start, &end, 10);
    // The INT bounds matter where long is wider than int, because callers narrow the result.
    // "12abc" gives 12, while "abc" and "3000000000" give nothing.
    if (end == start || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return v;
}

std::optional<double> scan_real(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." and "+" are
    // not.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead with j and moves i only when a digit follows, so an unfinished exponent is
        // left out: "2e+" reads as 2, while "-1.5e3x" reads as -1500.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            i = j;
        }
    }
    // Only the scanned characters reach strtod, so "inf", "nan" and hex
    // forms are never taken; an overflow is not a usable number either.
    std::string number = text.substr(begin, i - begin);
    double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// An integer option's value; a value that is not a number gives
// "Bad option for /<name> (must be integer)" and counts as 0.
int integer_value(const std::string& value, const char* name) {
    auto v = scan_integer(value);
    if (!v) {
        print("Bad option for /%s (must be integer)\n", name);
        // The effect of this 0 depends on the caller's range test. "/window=abc" fails v > 0 and
        // keeps the old setting, while "/maxdiv=abc" passes v >= 0 and sets 0.
        return 0;
    }
    // The narrowing cannot overflow, as scan_integer has already refused values outside the int
    // range.
    return static_cast<int>(*v);
}

double real_value(const std::string& value, const char* name) {
    auto v = scan_real(value);
    if (!v) {
        print("Bad option for /%s (must be real number)\n", name);
        return 0.0;
    }
    return *v;
}

// The value of a given option; options that need one always have it after
// parsing.
std::string given_value(const CommandLine& line, OptionId id) {
    const auto& v = line.value(id);
    // An option without a value reads the same as one with an empty value, so callers need only
    // test for empty.
    return v ? *v : std::string();
}

// A choice option's selection: -1 when it was not given, its value is empty,
// or the value selects nothing (then `unknown` is written with the value).
int choice_value(const CommandLine& line, OptionId id, std::span<const char* const> choices,
                 const char* unknown) {
    if (!line.given(id)) return -1;
    std::string value = given_value(line, id);
    if (value.empty()) return -1;
    int c = match_choice(value, choices);
    // `unknown` is used as the format string, so it has to hold exactly one %s. The -1 returned
    // afterwards makes the caller keep its present setting, and the run goes on.
    if (c < 0) print(unknown, value.c_str());
    return c;
}

// The parameter options, in their order of application.  Returns false when
// a matrix or penalty file stops the run (its message has been given).
bool apply_parameters(ProcessState& state, const CommandLine& line) {
    // A reference into the process state, so changes take effect at once; when a later option
    // returns false, those made before it stay.
    Parameters& p = state.params;
    auto given = [&](OptionId id) { return line.given(id); };
    auto value = [&](OptionId id) { return given_value(line, id); };

    if (int c = choice_value(line, O::score, score_choices, "\nUnknown SCORE type: %s\n"); c >= 0)
        p.score = c == 0 ? PairwiseScore::percent : PairwiseScore::absolute;
    if (given(O::seed)) {
        int v = integer_value(value(O::seed), "seed");
        if (v > 0) p.seed = v;
    }
    if (given(O::outlen)) {
        int v = integer_value(value(O::outlen), "outlen");
        // A width the VERALIN writer would refuse stops the run here, with
        // the writer's message, before any alignment is made.
        if (v > 1000) {
            error("Output line width out of range (1-1000)\n");
            return false;
        }
        // Zero, a negative number or a value that is not a number leaves the width as it was.
        if (v > 0) p.outlen = v;
    }
    if (int c = choice_value(line, O::output, output_choices, "\nUnknown OUTPUT type: %s\n"); c >= 0) {
        // The output formats exclude one another: all the flags are cleared before one is set.
        // This happens only for a recognised choice, so a bad value keeps the formats already
        // selected.
        p.output_veralin = p.output_gcg = p.output_gde = p.output_pir = p.output_phylip = false;
        switch (c) {
            case 0: p.output_gcg = true; break;
            case 1: p.output_gde = true; break;
            case 2: p.output_pir = true; break;
            default: p.output_phylip = true; break;
        }
    }
    if (int c = choice_value(line, O::outputtree, outputtree_choices, "\nUnknown OUTPUT TREE type: %s\n");
        c >= 0) {
        // Unlike the alignment output above, this only switches a tree format on; formats that are
        // already on stay on.
        if (c == 0) p.output_tree_nj = true;
        if (c == 1) p.output_tree_phylip = true;
        if (c == 2) p.output_tree_dist = true;
    }
    if (given(O::profile)) p.profile_mode = ProfileMode::profile;
    // Tested after /profile, so /sequences wins when both are given. dispatch_batch and
    // profile_tree_option depend on the resulting mode.
    if (given(O::sequences)) p.profile_mode = ProfileMode::sequences;
    // Has to come before pairgap, topdiags and window, which are compared with the new p.ktuple.
    // It also resets pairgap, so ktuple=2 gives 5; an explicit /pairgap=4 then replaces that
    // because 4 > 2, while /pairgap=2 is ignored.
    if (given(O::ktuple)) {
        int v = integer_value(value(O::ktuple), "ktuple");
        if (v >= 1 && v <= 2) {
            p.ktuple = v;
            p.pairgap = v + 3;
        }
    }
    if (given(O::pairgap)) {
        int v = integer_value(value(O::pairgap), "pairgap");
        if (v > 0 && v > p.ktuple) p.pairgap = v;
    }
    if (given(O::topdiags)) {
        int v = integer_value(value(O::topdiags), "topdiags");
        if (v > 0 && v > p.ktuple) p.topdiags = v;
    }
    if (given(O::window)) {
        int v = integer_value(value(O::window), "window");
        if (v > 0 && v > p.ktuple) p.window = v;
    }
    if (given(O::tossgaps)) p.tossgaps = true;
    if (given(O::negative)) p.negative = true;
    if (given(O::chargapfile) && !value(O::chargapfile).empty()) {
        // The file is checked before its name is stored, so a name that fails never reaches
        // p.chargapfile and the run stops here.
        if (!check_penalty_file(value(O::chargapfile), p.alphabet)) return false;
        p.chargapfile = value(O::chargapfile);
    }
    if (given(O::pwmatrix) && !value(O::pwmatrix).empty()) {
        if (!apply_matrix_option(state.matrices, MatrixSlotId::pairwise, value(O::pwmatrix), p.pwmatrix,
                                 p.alphabet))
            return false;
    }
    if (given(O::matrix) && !value(O::matrix).empty()) {
        if (!apply_matrix_option(state.matrices, MatrixSlotId::multiple, value(O::matrix), p.matrix,
                                 p.alphabet))
            return false;
    }
    if (given(O::maxdiv)) {
        int v = integer_value(value(O::maxdiv), "maxdiv");
        if (v >= 0) p.maxdiv = v;
    }
    if (given(O::gapdist)) {
        int v = integer_value(value(O::gapdist), "gapdist");
        if (v >= 0) p.gapdist = v;
    }
    if (given(O::debug)) {
        int v = integer_value(value(O::debug), "debug");
        if (v >= 0) p.debug = v;
    }
    if (given(O::outfile) && !value(O::outfile).empty()) p.outfile = value(O::outfile);
    if (int c = choice_value(line, O::output_case, case_choices, "\nUnknown case %s\n"); c >= 0)
        p.output_upper = c == 1;
    if (int c = choice_value(line, O::seqnos, seqnos_choices, "\nUnknown SEQNO option %s\n"); c >= 0)
        p.seqnos = c == 1;
    struct RealOption {
        OptionId id;
        const char* name;
        // A reference into state.params, so the loop can copy each RealOption and still write to
        // the real parameter.
        double& target;
    };
    for (RealOption r : {RealOption{O::gapopen, "gapopen", p.gapopen}, RealOption{O::gapext, "gapext", p.gapext},
                         RealOption{O::pwgapopen, "pwgapopen", p.pwgapopen},
                         RealOption{O::pwgapext, "pwgapext", p.pwgapext}}) {
        if (!given(r.id)) continue;
        double v = real_value(value(r.id), r.name);
        // Zero is accepted, so a value that is not a number, counted as 0.0, sets the penalty to
        // 0. A negative value leaves it unchanged.
        if (v >= 0) r.target = v;
    }
    if (int c = choice_value(line, O::outorder, outorder_choices, "\nUnknown OUTPUT ORDER type %s\n"); c >= 0)
        p.outorder = c == 0 ? OutputOrder::input : OutputOrder::aligned;
    if (int c = choice_value(line, O::bootlabels, bootlabels_choices, "\nUnknown bootlabels type %s\n"); c >= 0)
        p.bootlabels = c == 0 ? 2 : 1;
    if (given(O::endgaps)) p.endgaps = false;
    return true;
}

// Builds a plan that only says the run is over. run_front_end tests `ended` first and so never
// looks at the action flags of such a plan.
FrontEndPlan ended(int status) {
    FrontEndPlan plan;
    plan.ended = true;
    plan.status = status;
    return plan;
}

// Reads the sequence file named on the command line (step 6).
bool read_sequence_file(ProcessState& state, const std::string& name) {
    Alignment& store = state.store;
    store.sequence_file_name = name;
    // Set before loading because load_sequences receives the size through the store.
    store.alphabet.size = state.params.alphabet;
    int count = load_sequences(store, false);
    // A single sequence counts as failure too, since an alignment needs at least two.
    if (count < 2) {
        print("\nNo. of seqs. read = %d. No alignment!\n", count);
        return false;
    }
    // Sequences are numbered from 1 to nseqs in the store's arrays.
    for (int i = 1; i <= store.nseqs; ++i)
        info("Sequence %d: %-*s   %6.d", i, store.name_width, store.seq_names[static_cast<std::size_t>(i)].c_str(),
             store.seq_lengths[static_cast<std::size_t>(i)]);
    // Cleared only after a successful load. The action checks in prepare_run, and its default to a
    // complete alignment, rely on this flag.
    store.store_empty = false;
    return true;
}

// The checks shared by usetree1/newtree1 and usetree2/newtree2; returns the
// tree file name, or nothing after the message.
std::optional<std::string> profile_tree_option(const ProcessState& state, const CommandLine& line, OptionId id,
                                               bool profile_loaded, const char* invalid) {
    // The caller passes whether the matching profile is loaded, so this must run after the profile
    // files have been read and after apply_parameters has fixed profile_mode.
    if (!profile_loaded) {
        error("Cannot align profiles.  No input file");
        return std::nullopt;
    }
    if (state.params.profile_mode == ProfileMode::sequences) {
        error("%s", invalid);
        return std::nullopt;
    }
    std::string name = given_value(line, id);
    if (name.empty()) {
        error("Cannot align profiles.  No tree file specified");
        return std::nullopt;
    }
    return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The front-end sequence

BatchAction FrontEndPlan::action() const {
    // Several flags can be set at once, and the order of these tests decides which single action
    // runs. Two profiles win over everything, so /usetree1 with both profiles loaded still goes to
    // the profile operation; /tree with /bootstrap runs only the tree.
    if (profile) return BatchAction::profile;
    if (complete_alignment) return BatchAction::complete_alignment;
    if (convert) return BatchAction::convert;
    if (align_from_tree) return BatchAction::align_from_tree;
    if (guide_tree_only) return BatchAction::guide_tree_only;
    if (tree) return BatchAction::tree;
    if (bootstrap) return BatchAction::bootstrap;
    return BatchAction::none;
}

// Fills `state` as it goes and undoes nothing, so after an ended plan the store and parameters may
// be partly changed.
FrontEndPlan prepare_run(ProcessState& state, const std::vector<std::string>& args) {
    Parameters& p = state.params;
    Alignment& store = state.store;
    CommandLine line;
    FrontEndPlan plan;

    store.sequence_file_name.clear();
    if (parse_options(args, line) < 0) return ended(1);
    std::string sequence_file = line.sequence_file_name;
    auto given = [&](OptionId id) { return line.given(id); };
    auto value = [&](OptionId id) { return given_value(line, id); };

    if (given(O::help)) {
        print_help('9');
        return ended(1);
    }
    if (given(O::options)) {
        print_option_list();
        return ended(1);
    }
    // Handled before any file is read, because the sequence file, the penalty and matrix files and
    // profile 1 are all processed with p.alphabet. A bad size prints a message and the run goes on
    // with the old one; a size below 1 is ignored silently.
    if (given(O::alphabet)) {
        std::string v = value(O::alphabet);
        if (!v.empty()) {
            auto size = scan_integer(v);
            if (!size)
                print("Bad option for /alphabet (must be integer)\n");
            else if (*size > MAX_ALPHABET_SIZE)
                print("Bad option for /alphabet (MAX = %d)\n", MAX_ALPHABET_SIZE);
            else if (*size >= 1)
                p.alphabet = static_cast<int>(*size);
        }
    }
    if (given(O::infile)) {
        if (value(O::infile).empty()) {
            error("Bad sequence file name");
            return ended(1);
        }
        // /infile takes precedence over a bare file name given as the first argument.
        sequence_file = value(O::infile);
    }
    if (!sequence_file.empty()) {
        if (!read_sequence_file(state, sequence_file)) return ended(1);
        plan.input_given = true;
    }
    // Comes before the profiles, whose loading uses p.debug, and before the tree options, which
    // test profile_mode.
    if (!apply_parameters(state, line)) return ended(1);

    if (given(O::profile1)) {
        std::string name = value(O::profile1);
        if (name.empty()) {
            error("Bad profile 1 file name");
            return ended(1);
        }
        store.sequence_file_name = name;
        store.alphabet.size = p.alphabet;
        // No window exists while the command line is read: a mask in the
        // file is taken without asking; /debug shows it.
        int total = load_profile(store, 1, ReadOptions{false, p.debug});
        if (total < 1 || store.nseqs < 1) return ended(1);
        store.profile1_file_name = name;
    }
    if (given(O::profile2)) {
        std::string name = value(O::profile2);
        if (name.empty()) {
            error("Bad profile 2 file name");
            return ended(1);
        }
        // Profile 2 is added to a store that already holds profile 1, so it cannot be given alone.
        if (store.profile1_empty) {
            error("Only 1 profile file (profile 2) specified.");
            return ended(1);
        }
        store.sequence_file_name = name;
        int total = load_profile(store, 2, ReadOptions{false, p.debug});
        // nseqs counts the sequences of both profiles, so it has to exceed profile1_nseqs: with 5
        // in profile 1, at least 6 are needed in total.
        if (total < 1 || store.nseqs <= store.profile1_nseqs) {
            error("No sequences read from profile 2");
            return ended(1);
        }
        // Also keeps the default at the end of this function from asking for a complete alignment.
        plan.profile = true;
        plan.input_given = true;
        store.profile2_file_name = name;
    }

    if (given(O::batch)) state.run.interactive = false;
    // Tested second, so /interactive wins over /batch. With neither option the mode already in
    // `state` stands.
    if (given(O::interactive)) state.run.interactive = true;
    const bool batch = !state.run.interactive;
    // In interactive mode only newtree1 and newtree2 of the action options
    // survive; the editor window offers the rest.
    auto action_given = [&](OptionId id) { return batch && given(id); };

    if (action_given(O::tree)) {
        if (store.store_empty) {
            error("Cannot draw tree.  No input alignment file");
            return ended(1);
        }
        plan.tree = true;
    }
    if (action_given(O::bootstrap)) {
        if (store.store_empty) {
            error("Cannot bootstrap tree. No input alignment file");
            return ended(1);
        }
        // The trial count is optional: without one, or with one that is zero, negative or not a
        // number, p.bootstrap keeps its value and the bootstrap is still planned.
        if (const auto& v = line.value(O::bootstrap)) {
            auto trials = scan_integer(*v);
            if (!trials) print("Bad option for /bootstrap (must be integer)\n");
            if (trials && *trials > 0) p.bootstrap = static_cast<int>(*trials);
        }
        plan.bootstrap = true;
    }
    if (action_given(O::align)) {
        if (store.store_empty) {
            error("Cannot align sequences.  No input file");
            return ended(1);
        }
        plan.complete_alignment = true;
    }
    if (action_given(O::convert)) {
        if (store.store_empty) {
            error("Cannot convert sequences.  No input file");
            return ended(1);
        }
        plan.convert = true;
    }
    for (OptionId id : {O::usetree, O::newtree}) {
        if (!action_given(id)) continue;
        if (store.store_empty) {
            error("Cannot align sequences.  No input file");
            return ended(1);
        }
        std::string name = value(id);
        // Reached by "/usetree=" with nothing after the sign; without the "=" parse_options has
        // already stopped the run.
        if (name.empty()) {
            error("Cannot align sequences.  No tree file specified");
            return ended(1);
        }
        plan.trees.tree_name = name;
        if (id == O::usetree) {
            plan.trees.use_tree = true;
            plan.align_from_tree = true;
        } else {
            plan.trees.new_tree_only = true;
            plan.guide_tree_only = true;
        }
    }
    if (action_given(O::usetree1)) {
        auto name = profile_tree_option(state, line, O::usetree1, !store.profile1_empty, "Invalid option /usetree1.");
        if (!name) return ended(1);
        plan.trees.tree1_name = *name;
        plan.trees.use_tree1 = true;
        plan.align_from_tree = true;
    }
    if (given(O::newtree1)) {
        auto name = profile_tree_option(state, line, O::newtree1, !store.profile1_empty, "Invalid option /newtree1.");
        if (!name) return ended(1);
        plan.trees.tree1_name = *name;
        plan.trees.new_tree1 = true;
    }
    if (action_given(O::usetree2)) {
        auto name = profile_tree_option(state, line, O::usetree2, !store.profile2_empty, "Invalid option /usetree2.");
        if (!name) return ended(1);
        plan.trees.tree2_name = *name;
        plan.trees.use_tree2 = true;
        plan.align_from_tree = true;
    }
    if (given(O::newtree2)) {
        auto name = profile_tree_option(state, line, O::newtree2, !store.profile2_empty, "Invalid option /newtree2.");
        if (!name) return ended(1);
        plan.trees.tree2_name = *name;
        plan.trees.new_tree2 = true;
    }
    // With sequences loaded and no other action planned, a complete alignment is the default, so a
    // bare file name in batch mode is enough to align it.
    if (!store.store_empty && !(plan.tree || plan.bootstrap || plan.profile || plan.align_from_tree ||
                                plan.guide_tree_only || plan.convert))
        plan.complete_alignment = true;
    if (given(O::quicktree)) p.quicktree = true;
    return plan;
}

int dispatch_batch(ProcessState& state, FrontEndPlan& plan) {
    // Set by a sequence file or by profile 2; profile 1 on its own does not count as input.
    if (!plan.input_given) {
        error("No input file(s) specified");
        return 1;
    }
    bool completed = false;
    switch (plan.action()) {
        case BatchAction::profile:
            completed = state.params.profile_mode == ProfileMode::sequences
                            ? sequences_to_profile(state, plan.trees)
                            : profile_to_profile(state, plan.trees);
            break;
        case BatchAction::complete_alignment: completed = complete_alignment(state, plan.trees); break;
        case BatchAction::convert: completed = convert(state); break;
        case BatchAction::align_from_tree: completed = align_from_tree(state, plan.trees); break;
        case BatchAction::guide_tree_only: completed = guide_tree_only(state, plan.trees); break;
        case BatchAction::tree: completed = phylogenetic_tree(state); break;
        case BatchAction::bootstrap: completed = bootstrap(state); break;
        // Leaves `completed` false, so a plan without an action ends with status 1.
        case BatchAction::none: break;
    }
    print("\n");
    return completed ? 0 : 1;
}

// Three outcomes: an ended plan passes on its status, batch mode runs the action and takes its
// status, and interactive mode leaves `finished` unset so that program_entry hands plan.trees on
// to the editor window.
FrontEndResult run_front_end(ProcessState& state, const std::vector<std::string>& args) {
    FrontEndResult result;
    result.plan = prepare_run(state, args);
    if (result.plan.ended) {
        result.finished = true;
        result.status = result.plan.status;
    } else if (!state.run.interactive) {
        result.finished = true;
        result.status = dispatch_batch(state, result.plan);
    }
    return result;
}

}  // namespace veralin
