// The command-line front end in-process: the option parser, the choice
// matcher, the parameter rules and the choice of the batch action.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "frontend/options.h"

namespace veralin {
namespace {

using Args = std::vector<std::string>;

// Test names from the cases' descriptions.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names and wants them unique
    // within a suite. "name with value" becomes "name_with_value", so two descriptions that differ
    // only in punctuation would clash.
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// ---------------------------------------------------------------------------
// Option parser

struct ParseCase {
    // This becomes the test's name through case_name, so it must differ from the other
    // descriptions in more than blanks and signs.
    const char* what;
    Args args;
    // On success this counts the arguments taken, the positional file name included: {"seqs.fa",
    // "/align"} gives 2. A refused command line gives -1.
    int result;               // parse_options' return value
    std::string output;       // what it writes
    std::string file_name;    // the positional sequence file name
    OptionId option;          // an option to look at
    // An option can be given and still have no value, as "/align" shows, so this is checked apart
    // from the value.
    bool given;
    // "/maxdiv=" holds an empty string here, while an option without '=' holds nullopt; the
    // parameter rules treat a present but empty value as input of its own.
    std::optional<std::string> value;
};

// GoogleTest finds this overload through the namespace of ParseCase and uses it when it prints a
// parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.what; }

class ParseOptions : public ::testing::TestWithParam<ParseCase> {};

// The capture is set up before the parser runs, so that its error messages land in cap.text and
// can be compared with the row's output.
TEST_P(ParseOptions, FillsNamesValuesAndSlots) {
    const ParseCase& c = GetParam();
    ScopedCapture cap;
    CommandLine line;
    EXPECT_EQ(parse_options(c.args, line), c.result);
    EXPECT_EQ(cap.text, c.output);
    // After a refusal the contents of line are not compared, so the file name, option and value in
    // the rows with -1 are only there to fill the fields.
    if (c.result < 0) return;
    EXPECT_EQ(line.sequence_file_name, c.file_name);
    EXPECT_EQ(line.given(c.option), c.given);
    EXPECT_EQ(line.value(c.option), c.value);
}

// Stands for "no value" in the rows below, both for options that were not given and for switches
// given without '='.
const std::optional<std::string> none;

// Case is changed only when an argument has an '='. "/ALIGN" is looked up as it stands and is
// unknown, while "/Align=yes" is found as align. The value is lower-cased too, except for file
// options, action options, outfile, matrix, pwmatrix and chargapfile. A missing value is reported
// before an unknown name even when it comes later, as {"/nonsense", "/ktuple"} shows. The message
// for a parameter names it without the slash, the one for file and action options with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptions,
    ::testing::Values(
        ParseCase{"no arguments", {}, 0, "", "", OptionId::align, false, none},
        ParseCase{"positional file name", {"seqs.fa", "/align"}, 2, "", "seqs.fa", OptionId::align, true, none},
        ParseCase{"positional name keeps its case", {"Globins.FA"}, 1, "", "Globins.FA", OptionId::infile,
                  false, none},
        ParseCase{"first argument that looks like an option is a file", {"-align", "/batch"}, 2, "", "-align",
                  OptionId::align, false, none},
        ParseCase{"minus works from the second argument", {"x.fa", "-align"}, 2, "", "x.fa", OptionId::align,
                  true, none},
        ParseCase{"any first character is dropped later on", {"x.fa", "+tree"}, 2, "", "x.fa", OptionId::tree,
                  true, none},
        ParseCase{"capital name without value is unknown", {"/ALIGN"}, -1, "Error: unknown option /ALIGN\n", "",
                  OptionId::align, false, none},
        ParseCase{"capital name with value works", {"/OUTPUT=GCG"}, 1, "", "", OptionId::output, true, "gcg"},
        ParseCase{"name lower-cased only with a value", {"/Align=yes"}, 1, "", "", OptionId::align, true, "yes"},
        ParseCase{"unknown name with a value is shown lower-cased", {"/FOO=Bar"}, -1,
                  "Error: unknown option /foo\n", "", OptionId::align, false, none},
        ParseCase{"later of two equal options counts", {"/gapopen=1", "/gapopen=7"}, 2, "", "", OptionId::gapopen,
                  true, "7"},
        ParseCase{"value is everything after the first =", {"/outfile=a=b"}, 1, "", "", OptionId::outfile, true,
                  "a=b"},
        ParseCase{"empty value is present", {"/maxdiv="}, 1, "", "", OptionId::maxdiv, true, ""},
        ParseCase{"parameter without its value", {"/gapopen"}, -1, "Error: parameter required for gapopen\n", "",
                  OptionId::gapopen, false, none},
        ParseCase{"file option without its value", {"/infile"}, -1, "Error: parameter required for /infile\n", "",
                  OptionId::infile, false, none},
        ParseCase{"action option without its value", {"/usetree"}, -1,
                  "Error: parameter required for /usetree\n", "", OptionId::usetree, false, none},
        ParseCase{"missing value found before an unknown option", {"/nonsense", "/ktuple"}, -1,
                  "Error: parameter required for ktuple\n", "", OptionId::ktuple, false, none},
        ParseCase{"an empty argument is an unknown option", {"x.fa", ""}, -1, "Error: unknown option /\n", "",
                  OptionId::align, false, none},
        ParseCase{"check shares the help slot", {"/check"}, 1, "", "", OptionId::help, true, none},
        ParseCase{"choice values are lower-cased", {"/case=UPPER"}, 1, "", "", OptionId::output_case, true,
                  "upper"},
        ParseCase{"string values are lower-cased", {"/hgapresidues=GPSN"}, 1, "", "", OptionId::hgapresidues,
                  true, "gpsn"},
        ParseCase{"outfile keeps its case", {"/outfile=Results/Out.ALN"}, 1, "", "", OptionId::outfile, true,
                  "Results/Out.ALN"},
        ParseCase{"matrix keeps its case", {"/matrix=MyMatrix"}, 1, "", "", OptionId::matrix, true, "MyMatrix"},
        ParseCase{"pwmatrix keeps its case", {"/pwmatrix=BLOSUM62"}, 1, "", "", OptionId::pwmatrix, true,
                  "BLOSUM62"},
        ParseCase{"chargapfile keeps its case", {"/chargapfile=Pen.TXT"}, 1, "", "", OptionId::chargapfile, true,
                  "Pen.TXT"},
        ParseCase{"file options keep their case", {"/INFILE=Globins.fa"}, 1, "", "", OptionId::infile, true,
                  "Globins.fa"},
        ParseCase{"action values keep their case", {"/usetree=My.Dnd"}, 1, "", "", OptionId::usetree, true,
                  "My.Dnd"}),
    case_name<ParseCase>);

TEST(ParseOptionsLimit, TakesNinetyNineArgumentsAndRefusesTheHundredth) {
    // The file name is argument 1 and the loop adds 98 options, whose values are the sizes before
    // each push: 1 up to 98. The last one pushed must win, hence the expected "98".
    Args args{"seqs.fa"};
    while (args.size() < 99) args.push_back("/gapopen=" + std::to_string(args.size()));
    {
        // The inner block ends this capture before the next one starts, and gives the second parse
        // an unused CommandLine.
        ScopedCapture cap;
        CommandLine line;
        EXPECT_EQ(parse_options(args, line), 99);
        EXPECT_EQ(cap.text, "");
        EXPECT_EQ(line.value(OptionId::gapopen), "98");
    }
    // The hundredth argument is a valid switch, so its number alone can be the reason for the
    // refusal.
    args.push_back("/align");
    ScopedCapture cap;
    CommandLine line;
    EXPECT_EQ(parse_options(args, line), -1);
    EXPECT_EQ(cap.text, "Error: too many command line arguments\n");
}

// ---------------------------------------------------------------------------
// Choice matcher

struct ChoiceCase {
    const char* value;
    // Index into the list of words, or -1 when no position of the value singles out one word.
    int expected;
};

// Shows the value in quotes, so that the empty string remains visible in a failure report.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class MatchChoice : public ::testing::TestWithParam<ChoiceCase> {};

// The expected numbers below are positions in this list; a change of order changes them.
constexpr const char* output_words[] = {"gcg", "gde", "pir", "phylip"};

// Each position of the value is looked at by itself, without asking whether the earlier characters
// fit the same word. For "gir", 'g' leaves gcg and gde, then 'i' in second place occurs only in
// pir, so the result is 2. Once a word is chosen the rest is not read: "gcgxyz" is settled at its
// second character. A value that ends while two words are still level, such as "p", gives -1.
TEST_P(MatchChoice, SelectsByTheFirstPositionWhereOneChoiceIsLeft) {
    EXPECT_EQ(match_choice(GetParam().value, output_words), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Output, MatchChoice,
                         ::testing::Values(ChoiceCase{"g", -1}, ChoiceCase{"gc", 0}, ChoiceCase{"gcg", 0},
                                           ChoiceCase{"gcgxyz", 0}, ChoiceCase{"gd", 1}, ChoiceCase{"gir", 2},
                                           ChoiceCase{"pi", 2}, ChoiceCase{"ph", 3}, ChoiceCase{"p", -1},
                                           // every choice is counted at every position: 'd' at the
                                           // second place is only in gde
                                           ChoiceCase{"pd", 1}, ChoiceCase{"x", -1}, ChoiceCase{"gx", -1},
                                           ChoiceCase{"", -1}));

// For "onw" both words match at 'o' and 'n'; at the third place "on" has no character left, so
// only "onward" counts and the result is 1. An exact match has no priority: "on" against the same
// list stays level to its end and gives -1. Against "off" and "on" the second character decides.
TEST(MatchChoiceShort, AChoiceThatHasEndedIsNotCounted) {
    constexpr const char* words[] = {"on", "onward"};
    EXPECT_EQ(match_choice("onw", words), 1);
    EXPECT_EQ(match_choice("on", words), -1);
    constexpr const char* seqnos[] = {"off", "on"};
    EXPECT_EQ(match_choice("o", seqnos), -1);
    EXPECT_EQ(match_choice("of", seqnos), 0);
    EXPECT_EQ(match_choice("on", seqnos), 1);
}

// ---------------------------------------------------------------------------
// Parameter rules

struct RuleCase {
    const char* what;
    Args args;
    // The exact text of all messages, leading line breaks included; an empty string demands that
    // the rule was silent.
    std::string output;
    // Each row must supply this, because the test body calls it without asking whether it is set.
    std::function<void(const Parameters&)> check;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class ParameterRules : public ::testing::TestWithParam<RuleCase> {};

// The rules are tested through prepare_run as a whole, so parsing, lower-casing and the order of
// application all have a part in the result.
TEST_P(ParameterRules, ApplyTheirValuesAndMessages) {
    const RuleCase& c = GetParam();
    // A new state for each case starts from the default parameters, and the rows rely on these:
    // "ignored" means that the default is still there afterwards.
    ProcessState state;
    ScopedCapture cap;
    FrontEndPlan plan = prepare_run(state, c.args);
    // A bad parameter value is reported but does not end the run. None of the rows gives /batch,
    // so these runs are interactive and need no input file.
    EXPECT_FALSE(plan.ended);
    EXPECT_EQ(cap.text, c.output);
    c.check(state.params);
}

// Wraps a condition on p in a lambda without captures and adds the condition's text to a failure.
// The macro takes one argument, so a condition may have no comma outside parentheses. The parts
// joined by && give a single verdict, which does not say which of them failed.
#define EXPECT_PARAMS(expr) [](const Parameters& p) { EXPECT_TRUE(expr) << #expr; }

// Rules run in a fixed order, not that of the arguments: ktuple 2 first sets pairgap to 5, then
// /pairgap=4 replaces it although it was typed earlier. The window must exceed the ktuple already
// set, so 2 is taken with ktuple 1 and refused with ktuple 2. Out-of-range numbers are mostly
// dropped silently; text gets a message. After text, seed and ktuple keep their defaults, but
// maxdiv, gapopen and gapext become 0. An output format replaces the default one, whereas a tree
// format is added to phylip.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterRules,
    ::testing::Values(
        RuleCase{"defaults", {"/interactive"}, "",
                 EXPECT_PARAMS(p.ktuple == 1 && p.pairgap == 3 && p.window == 5 && p.topdiags == 5 && p.seed == 111 &&
                       p.output_veralin && !p.output_gcg && p.output_tree_phylip && p.outlen == 50)},
        RuleCase{"ktuple 2 sets pairgap 5", {"/ktuple=2"}, "", EXPECT_PARAMS(p.ktuple == 2 && p.pairgap == 5)},
        RuleCase{"ktuple first, then pairgap", {"/pairgap=4", "/ktuple=2"}, "", EXPECT_PARAMS(p.ktuple == 2 && p.pairgap == 4)},
        RuleCase{"ktuple out of range is ignored", {"/ktuple=3"}, "", EXPECT_PARAMS(p.ktuple == 1 && p.pairgap == 3)},
        RuleCase{"ktuple not a number", {"/ktuple=two"}, "Bad option for /ktuple (must be integer)\n",
                 EXPECT_PARAMS(p.ktuple == 1 && p.pairgap == 3)},
        RuleCase{"leading number is read", {"/seed=12abc"}, "", EXPECT_PARAMS(p.seed == 12)},
        RuleCase{"seed not a number", {"/seed=abc"}, "Bad option for /seed (must be integer)\n", EXPECT_PARAMS(p.seed == 111)},
        RuleCase{"seed 0 ignored silently", {"/seed=0"}, "", EXPECT_PARAMS(p.seed == 111)},
        RuleCase{"seed too large for an integer", {"/seed=99999999999"}, "Bad option for /seed (must be integer)\n",
                 EXPECT_PARAMS(p.seed == 111)},
        RuleCase{"window above ktuple", {"/window=2"}, "", EXPECT_PARAMS(p.window == 2)},
        RuleCase{"window not above ktuple", {"/window=1"}, "", EXPECT_PARAMS(p.window == 5)},
        RuleCase{"window against ktuple 2", {"/ktuple=2", "/window=2"}, "", EXPECT_PARAMS(p.window == 5)},
        RuleCase{"topdiags", {"/topdiags=9"}, "", EXPECT_PARAMS(p.topdiags == 9)},
        RuleCase{"topdiags 0 ignored", {"/topdiags=0"}, "", EXPECT_PARAMS(p.topdiags == 5)},
        RuleCase{"pairgap message", {"/pairgap=x"}, "Bad option for /pairgap (must be integer)\n",
                 EXPECT_PARAMS(p.pairgap == 3)},
        RuleCase{"outlen", {"/outlen=60"}, "", EXPECT_PARAMS(p.outlen == 60)},
        RuleCase{"outlen 0 ignored", {"/outlen=0"}, "", EXPECT_PARAMS(p.outlen == 50)},
        RuleCase{"output gcg only", {"/output=gcg"}, "",
                 EXPECT_PARAMS(p.output_gcg && !p.output_veralin && !p.output_gde && !p.output_pir && !p.output_phylip)},
        RuleCase{"output abbreviated", {"/output=gir"}, "", EXPECT_PARAMS(p.output_pir && !p.output_veralin && !p.output_gcg)},
        RuleCase{"output in capitals", {"/OUTPUT=PHYLIP"}, "", EXPECT_PARAMS(p.output_phylip && !p.output_veralin)},
        RuleCase{"output ambiguous", {"/output=g"}, "\nUnknown OUTPUT type: g\n",
                 EXPECT_PARAMS(p.output_veralin && !p.output_gcg && !p.output_gde)},
        RuleCase{"output empty leaves it", {"/output="}, "", EXPECT_PARAMS(p.output_veralin && !p.output_gcg)},
        RuleCase{"outputtree nj keeps phylip", {"/outputtree=nj"}, "",
                 EXPECT_PARAMS(p.output_tree_nj && p.output_tree_phylip && !p.output_tree_dist)},
        RuleCase{"outputtree dist", {"/outputtree=dist"}, "", EXPECT_PARAMS(p.output_tree_dist && p.output_tree_phylip)},
        RuleCase{"outputtree unknown", {"/outputtree=tree"}, "\nUnknown OUTPUT TREE type: tree\n",
                 EXPECT_PARAMS(!p.output_tree_nj && !p.output_tree_dist)},
        RuleCase{"score absolute", {"/score=abs"}, "", EXPECT_PARAMS(p.score == PairwiseScore::absolute)},
        RuleCase{"score unknown", {"/score=Best"}, "\nUnknown SCORE type: best\n",
                 EXPECT_PARAMS(p.score == PairwiseScore::percent)},
        RuleCase{"profile then sequences", {"/sequences", "/profile"}, "",
                 EXPECT_PARAMS(p.profile_mode == ProfileMode::sequences)},
        RuleCase{"profile alone", {"/profile"}, "", EXPECT_PARAMS(p.profile_mode == ProfileMode::profile)},
        RuleCase{"switches", {"/tossgaps", "/negative", "/quicktree", "/endgaps"}, "",
                 EXPECT_PARAMS(p.tossgaps && p.negative && p.quicktree && !p.endgaps)},
        RuleCase{"maxdiv", {"/maxdiv=25"}, "", EXPECT_PARAMS(p.maxdiv == 25)},
        RuleCase{"maxdiv not a number sets 0", {"/maxdiv=abc"}, "Bad option for /maxdiv (must be integer)\n",
                 EXPECT_PARAMS(p.maxdiv == 0)},
        RuleCase{"maxdiv empty sets 0", {"/maxdiv="}, "Bad option for /maxdiv (must be integer)\n",
                 EXPECT_PARAMS(p.maxdiv == 0)},
        RuleCase{"maxdiv negative ignored", {"/maxdiv=-1"}, "", EXPECT_PARAMS(p.maxdiv == 40)},
        RuleCase{"gapdist and debug", {"/gapdist=3", "/debug=2"}, "", EXPECT_PARAMS(p.gapdist == 3 && p.debug == 2)},
        RuleCase{"debug message", {"/debug=high"}, "Bad option for /debug (must be integer)\n", EXPECT_PARAMS(p.debug == 0)},
        RuleCase{"gapopen", {"/gapopen=5"}, "", EXPECT_PARAMS(p.gapopen == 5.0)},
        RuleCase{"gapopen not a number sets 0", {"/gapopen=abc"}, "Bad option for /gapopen (must be real number)\n",
                 EXPECT_PARAMS(p.gapopen == 0.0)},
        RuleCase{"gapopen negative ignored", {"/gapopen=-1"}, "", EXPECT_PARAMS(p.gapopen == 1.0)},
        RuleCase{"infinity is not a number", {"/gapopen=inf"}, "Bad option for /gapopen (must be real number)\n",
                 EXPECT_PARAMS(p.gapopen == 0.0)},
        RuleCase{"overflow is not a number", {"/gapext=1e999"}, "Bad option for /gapext (must be real number)\n",
                 EXPECT_PARAMS(p.gapext == 0.0)},
        RuleCase{"reals with fraction and exponent", {"/gapext=.5", "/pwgapopen=2.5e1", "/pwgapext=3x"}, "",
                 EXPECT_PARAMS(p.gapext == 0.5 && p.pwgapopen == 25.0 && p.pwgapext == 3.0)},
        RuleCase{"pwgapext message", {"/pwgapext=-"}, "Bad option for /pwgapext (must be real number)\n",
                 EXPECT_PARAMS(p.pwgapext == 0.0)},
        RuleCase{"case upper", {"/case=up"}, "", EXPECT_PARAMS(p.output_upper)},
        RuleCase{"case unknown", {"/case=title"}, "\nUnknown case title\n", EXPECT_PARAMS(!p.output_upper)},
        RuleCase{"seqnos on", {"/seqnos=on"}, "", EXPECT_PARAMS(p.seqnos)},
        RuleCase{"seqnos ambiguous", {"/seqnos=o"}, "\nUnknown SEQNO option o\n", EXPECT_PARAMS(!p.seqnos)},
        RuleCase{"outorder input", {"/OUTORDER=INPUT"}, "", EXPECT_PARAMS(p.outorder == OutputOrder::input)},
        RuleCase{"outorder unknown", {"/outorder=tree"}, "\nUnknown OUTPUT ORDER type tree\n",
                 EXPECT_PARAMS(p.outorder == OutputOrder::aligned)},
        RuleCase{"bootlabels node", {"/bootlabels=node"}, "", EXPECT_PARAMS(p.bootlabels == 2)},
        RuleCase{"bootlabels unknown", {"/bootlabels=leaf"}, "\nUnknown bootlabels type leaf\n",
                 EXPECT_PARAMS(p.bootlabels == 1)},
        RuleCase{"outfile keeps its case", {"/outfile=Results/Out.aln"}, "", EXPECT_PARAMS(p.outfile == "Results/Out.aln")},
        RuleCase{"outfile empty leaves it", {"/outfile="}, "", EXPECT_PARAMS(p.outfile.empty())},
        RuleCase{"matrix id in any case", {"/matrix=ID", "/pwmatrix=iD"}, "",
                 EXPECT_PARAMS(p.matrix.kind == MatrixKind::identity && p.matrix.name == "id" &&
                       p.pwmatrix.kind == MatrixKind::identity)},
        RuleCase{"alphabet", {"/alphabet=3"}, "", EXPECT_PARAMS(p.alphabet == 3)},
        RuleCase{"alphabet above 6", {"/alphabet=7"}, "Bad option for /alphabet (MAX = 6)\n", EXPECT_PARAMS(p.alphabet == 1)},
        RuleCase{"alphabet not a number", {"/alphabet=x"}, "Bad option for /alphabet (must be integer)\n",
                 EXPECT_PARAMS(p.alphabet == 1)},
        RuleCase{"alphabet 0 and empty ignored", {"/alphabet=0", "/alphabet="}, "", EXPECT_PARAMS(p.alphabet == 1)},
        RuleCase{"options without effect", {"/linewidth=80", "/gapmaskout=none", "/nogapmask1", "/nohgap"}, "",
                 EXPECT_PARAMS(p.outlen == 50 && p.mask_output_mode == 0 && p.use_mask1)},
        RuleCase{"messages keep the order of application",
                 {"/gapopen=x", "/seed=x", "/score=x", "/output=x"},
                 "\nUnknown SCORE type: x\nBad option for /seed (must be integer)\n\nUnknown OUTPUT type: x\n"
                 "Bad option for /gapopen (must be real number)\n",
                 EXPECT_PARAMS(p.gapopen == 0.0)}),
    case_name<RuleCase>);

#undef EXPECT_PARAMS

// ---------------------------------------------------------------------------
// The action the command line asks for.  The store is set up as a file read
// would have left it, so no reader is involved.

struct Loaded {
    // With no flag set nothing counts as loaded, which is what the empty initializer of `nothing`
    // relies on.
    bool sequences = false, profile1 = false, profile2 = false;
};

struct ActionCase {
    const char* what;
    Loaded loaded;
    Args args;
    // For a run that ends early this is the error text, which has no line end.
    std::string output;
    bool ended;
    // Compared only when the run goes on; rows that end early put none here.
    BatchAction action;
    // May be left empty with {}, unlike the check of a RuleCase, when the action itself says
    // enough.
    std::function<void(const FrontEndPlan&, const ProcessState&)> check;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.what; }

class ActionChoice : public ::testing::TestWithParam<ActionCase> {};

// Three things are checked in turn: the messages, whether the run ended, and only for a run that
// goes on the chosen action and the row's own check.
TEST_P(ActionChoice, NotesTheRightAction) {
    const ActionCase& c = GetParam();
    ProcessState state;
    // The store records emptiness and the case records what is loaded, so each flag is turned
    // round. This must happen before prepare_run, whose checks for input depend on it.
    state.store.store_empty = !c.loaded.sequences;
    state.store.profile1_empty = !c.loaded.profile1;
    state.store.profile2_empty = !c.loaded.profile2;
    ScopedCapture cap;
    FrontEndPlan plan = prepare_run(state, c.args);
    EXPECT_EQ(cap.text, c.output);
    EXPECT_EQ(plan.ended, c.ended);
    if (plan.ended) {
        // Each row that ends early does so because of an error, so the status is 1 for all of
        // them.
        EXPECT_EQ(plan.status, 1);
        return;
    }
    // The plan can have several actions noted at once; action() reduces them to the one that will
    // run.
    EXPECT_EQ(plan.action(), c.action);
    if (c.check) c.check(plan, state);
}

// Sequences without profiles, for the actions that work on a single set.
const Loaded seqs{true, false, false};
// The sequences flag is set along with both profiles, so the options ending in 1 or 2 pass the
// input checks and a row can fail only for its mode or its file name.
const Loaded profiles{true, true, true};
// Separates two options in interactive mode: /usetree1 is cancelled before its input is checked
// and the run goes on with no action, while /newtree1 is still checked and ends it with "No input
// file".
const Loaded nothing{};

// Loaded sequences are aligned when no other action is asked for. Convert wins over tree although
// /tree is typed first. A /bootstrap without a usable number keeps its action and the 1000 trials;
// /bootstrap=50 changes the number. The profile options are refused in sequences mode, and an
// empty name after '=' is an error of its own, worded for profiles or for sequences.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionChoice,
    ::testing::Values(
        ActionCase{"sequences alone align", seqs, {"/batch"}, "", false, BatchAction::complete_alignment, {}},
        ActionCase{"tree", seqs, {"/tree", "/batch"}, "", false, BatchAction::tree, {}},
        ActionCase{"bootstrap keeps 1000 trials", seqs, {"/bootstrap", "/batch"}, "", false, BatchAction::bootstrap,
                   [](const FrontEndPlan&, const ProcessState& s) { EXPECT_EQ(s.params.bootstrap, 1000); }},
        ActionCase{"bootstrap trials", seqs, {"/bootstrap=50", "/batch"}, "", false, BatchAction::bootstrap,
                   [](const FrontEndPlan&, const ProcessState& s) { EXPECT_EQ(s.params.bootstrap, 50); }},
        ActionCase{"bootstrap value not a number", seqs, {"/bootstrap=many", "/batch"},
                   "Bad option for /bootstrap (must be integer)\n", false, BatchAction::bootstrap,
                   [](const FrontEndPlan&, const ProcessState& s) { EXPECT_EQ(s.params.bootstrap, 1000); }},
        ActionCase{"convert before tree", seqs, {"/tree", "/convert", "/batch"}, "", false, BatchAction::convert, {}},
        ActionCase{"usetree", seqs, {"/usetree=Old.dnd", "/batch"}, "", false, BatchAction::align_from_tree,
                   [](const FrontEndPlan& p, const ProcessState&) {
                       // The capital letter survives because the values of action options are not
                       // lower-cased; on many systems another case would be another file.
                       EXPECT_EQ(p.trees.tree_name, "Old.dnd");
                       EXPECT_TRUE(p.trees.use_tree);
                       // Asking for a tree to align from takes the place of the alignment that
                       // loaded sequences would get by default.
                       EXPECT_FALSE(p.complete_alignment);
                   }},
        ActionCase{"newtree", seqs, {"/newtree=New.dnd", "/batch"}, "", false, BatchAction::guide_tree_only,
                   [](const FrontEndPlan& p, const ProcessState&) {
                       // The same field holds the name for /usetree and /newtree; the flags tell
                       // whether the tree is to be read or made.
                       EXPECT_EQ(p.trees.tree_name, "New.dnd");
                       EXPECT_TRUE(p.trees.new_tree_only);
                   }},
        ActionCase{"align wins over usetree and keeps its tree name", seqs, {"/usetree=t.dnd", "/align", "/batch"},
                   "", false, BatchAction::complete_alignment,
                   [](const FrontEndPlan& p, const ProcessState&) {
                       // The flag stays set although complete_alignment is the action, so action()
                       // must rank the complete alignment above the one from a tree.
                       EXPECT_TRUE(p.align_from_tree);
                       EXPECT_EQ(p.trees.tree_name, "t.dnd");
                   }},
        ActionCase{"actions cancelled in interactive mode", seqs, {"/tree", "/convert", "/usetree=t.dnd"}, "", false,
                   BatchAction::complete_alignment,
                   [](const FrontEndPlan& p, const ProcessState& s) {
                       // No /batch was given, and that alone makes the run interactive.
                       EXPECT_TRUE(s.run.interactive);
                       // All three requests are withdrawn, which leaves the default alignment as
                       // the action.
                       EXPECT_FALSE(p.tree || p.convert || p.align_from_tree);
                       // The name is dropped together with the request, so no later step can take
                       // up a tree that was cancelled.
                       EXPECT_TRUE(p.trees.tree_name.empty());
                   }},
        ActionCase{"interactive wins over batch", seqs, {"/batch", "/tree", "/interactive"}, "", false,
                   BatchAction::complete_alignment,
                   [](const FrontEndPlan& p, const ProcessState& s) {
                       // With both switches present /interactive decides, and the request for a
                       // tree is cancelled as if /batch had not been given.
                       EXPECT_TRUE(s.run.interactive);
                       EXPECT_FALSE(p.tree);
                   }},
        ActionCase{"quicktree is applied after the checks", seqs, {"/quicktree", "/batch"}, "", false,
                   BatchAction::complete_alignment,
                   [](const FrontEndPlan&, const ProcessState& s) { EXPECT_TRUE(s.params.quicktree); }},
        ActionCase{"usetree1", profiles, {"/usetree1=P1.dnd", "/batch"}, "", false, BatchAction::align_from_tree,
                   [](const FrontEndPlan& p, const ProcessState&) {
                       // Each profile has a tree name and flags of its own, apart from tree_name,
                       // which serves the single set of sequences.
                       EXPECT_EQ(p.trees.tree1_name, "P1.dnd");
                       EXPECT_TRUE(p.trees.use_tree1);
                   }},
        ActionCase{"newtree2 survives interactive mode", profiles, {"/newtree2=P2.dnd"}, "", false,
                   BatchAction::complete_alignment,
                   [](const FrontEndPlan& p, const ProcessState&) {
                       // Unlike /usetree, this option is not withdrawn in interactive mode: its
                       // name and flag stay in the plan while the action remains the default
                       // alignment.
                       EXPECT_EQ(p.trees.tree2_name, "P2.dnd");
                       EXPECT_TRUE(p.trees.new_tree2);
                   }},
        ActionCase{"usetree1 in sequences mode", profiles, {"/usetree1=a", "/sequences", "/batch"},
                   "ERROR: Invalid option /usetree1.", true, BatchAction::none, {}},
        ActionCase{"newtree1 in sequences mode", profiles, {"/newtree1=a", "/sequences"},
                   "ERROR: Invalid option /newtree1.", true, BatchAction::none, {}},
        ActionCase{"usetree2 in sequences mode", profiles, {"/usetree2=a", "/sequences", "/batch"},
                   "ERROR: Invalid option /usetree2.", true, BatchAction::none, {}},
        ActionCase{"newtree2 in sequences mode", profiles, {"/newtree2=a", "/sequences"},
                   "ERROR: Invalid option /newtree2.", true, BatchAction::none, {}},
        ActionCase{"usetree1 without a name", profiles, {"/usetree1=", "/batch"},
                   "ERROR: Cannot align profiles.  No tree file specified", true, BatchAction::none, {}},
        ActionCase{"usetree without a name", seqs, {"/usetree=", "/batch"},
                   "ERROR: Cannot align sequences.  No tree file specified", true, BatchAction::none, {}},
        ActionCase{"newtree without a name", seqs, {"/newtree=", "/batch"},
                   "ERROR: Cannot align sequences.  No tree file specified", true, BatchAction::none, {}},
        ActionCase{"usetree1 cancelled in interactive mode", nothing, {"/usetree1=a"}, "", false, BatchAction::none,
                   {}},
        ActionCase{"newtree1 checked in interactive mode", nothing, {"/newtree1=a"},
                   "ERROR: Cannot align profiles.  No input file", true, BatchAction::none, {}}),
    case_name<ActionCase>);

}  // namespace
}  // namespace veralin
