// Command-line options: the three option tables, the option parser, the
// choice matcher, the option listing, and the front-end sequence that applies
// the options, reads the files they name and dispatches one batch operation.
//
// Contents: OptionId, OptionType, OptionRow and the three tables;
// CommandLine and parse_options; match_choice; print_option_list;
// FrontEndPlan, prepare_run (everything up to the dispatch), dispatch_batch
// and run_front_end (the whole sequence).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operations/operations.h"
#include "operations/state.h"

namespace veralin {

/// The slot of every option.  `help` and `check` share `help`.
enum class OptionId {
    // file options
    infile, profile1, profile2,
    // action options
    help, options, align, newtree, usetree, newtree1, usetree1, newtree2, usetree2,
    bootstrap, tree, quicktree, convert, interactive, batch,
    // parameter options
    alphabet, profile, sequences, matrix, chargapfile, negative, gapopen, gapext,
    endgaps, nohgap, hgapresidues, maxdiv, gapdist, pwmatrix, pwgapopen, pwgapext,
    ktuple, window, pairgap, topdiags, score, seed, tossgaps, bootlabels, debug,
    output, outputtree, outfile, outorder, output_case, seqnos, outlen, linewidth,
    nogapmask1, nogapmask2, gapmaskout,
    count
};

/// The kind of value an option takes; every kind but `none` requires one.
enum class OptionType { none = 0, integer = 1, real = 2, string = 3, file = 4, choice = 5 };

/// One row of an option table.
struct OptionRow {
    const char* name;                       ///< lower-case option name
    OptionId slot;                          ///< where the giving argument's position goes
    OptionType type;                        ///< value kind
    std::span<const char* const> choices;   ///< choice words (type choice only)
};

/// The tables in listing and matching order.
std::span<const OptionRow> file_options();
std::span<const OptionRow> action_options();
std::span<const OptionRow> parameter_options();

/// The parsed command line: one name and value per argument position, and the
/// position that gave each option (-1: not given; a repeated option keeps the
/// later position).
struct CommandLine {
    std::string sequence_file_name;                  ///< a first argument without "/", as written
    std::vector<std::string> names;                  ///< option name per position ("" for the file name)
    std::vector<std::optional<std::string>> values;  ///< value per position; absent without "="
    std::array<int, static_cast<std::size_t>(OptionId::count)> slots;

    CommandLine() { slots.fill(-1); }
    bool given(OptionId id) const { return slots[static_cast<std::size_t>(id)] >= 0; }
    /// The value given with option `id` (absent when not given or given without "=").
    const std::optional<std::string>& value(OptionId id) const;
};

/// Most arguments the command line takes (the program name not counted).
inline constexpr int MAX_ARGUMENTS = 99;

/// Parses `args` (the program name excluded) into `line`.  Returns the number
/// of arguments, or -1 after "Error: too many command line arguments\n",
/// "Error: parameter required for ...\n" or "Error: unknown option ...\n".
///
/// A first argument without a leading "/" is the sequence file name; every
/// other argument loses its first character, whatever it is.  With "=" the
/// name (before the first "=") is lower-cased; without it the name must match
/// as written.  Values of parameter options are lower-cased, except the file
/// names given to `matrix`, `pwmatrix`, `chargapfile` and `outfile`.
int parse_options(const std::vector<std::string>& args, CommandLine& line);

/// Index of the choice word that `value` selects, or -1.  At each position the
/// choices whose character there equals the value's are counted (all choices,
/// every time): none gives -1, exactly one is selected at once, several go on
/// to the next position; a value that ends while several agree gives -1.
int match_choice(std::string_view value, std::span<const char* const> choices);

/// Writes "veralin option list:-" and every option of the action, file and
/// parameter tables, one per line.
void print_option_list();

/// The batch operation the command line asks for, in dispatch order.
enum class BatchAction {
    none, profile, complete_alignment, convert, align_from_tree, guide_tree_only, tree, bootstrap
};

/// What the front end decided before any operation runs.
struct FrontEndPlan {
    bool ended = false;        ///< the run is over (help, options, an error): exit with `status`
    int status = 0;            ///< exit status when `ended`
    bool input_given = false;  ///< a sequence file or two profiles were read
    /// Actions noted (cancelled in interactive mode, except the newtree1 and
    /// newtree2 requests kept in `trees`).
    bool tree = false, bootstrap = false, complete_alignment = false, convert = false,
         align_from_tree = false, guide_tree_only = false, profile = false;
    TreeRequests trees;        ///< guide tree names and tree-use flags
    /// The first noted action in dispatch order.
    BatchAction action() const;
};

/// Steps 1 to 23 of the front end: parses `args`, shows help or the option
/// list, applies the parameters, reads the named files into `state.store` and
/// checks the requested actions.  Every message is given here; a plan that
/// has `ended` tells the caller to exit with its status.
FrontEndPlan prepare_run(ProcessState& state, const std::vector<std::string>& args);

/// Runs the plan's operation in batch mode and writes "\n".  Returns the exit
/// status: 0 when the operation completed, 1 when it stopped or when no input
/// was given ("No input file(s) specified").
int dispatch_batch(ProcessState& state, FrontEndPlan& plan);

/// The outcome of the whole front end.
struct FrontEndResult {
    bool finished = false;  ///< true: the process ends with `status`; false: run the editor window
    int status = 0;
    FrontEndPlan plan;      ///< what survives into the editor window
};

/// The front end: prepare_run, then in batch mode dispatch_batch.
FrontEndResult run_front_end(ProcessState& state, const std::vector<std::string>& args);

}  // namespace veralin
