// One case of the command-line fuzzer, shared by the libFuzzer target and the
// replay test in tests/frontend/.
//
// The input, split at line ends, is the argument vector (the program name
// excluded).  parse_options must give -1 or the argument count and leave
// every option slot at an argument that names that option and carries a
// value where the option needs one; match_choice must give -1 or a choice
// index, for every choice option and for choice lists taken from the input.
// Then the whole front-end preparation runs on the same arguments in
// `dir`, which holds a small sequence file "seqs", profiles "prof1" and
// "prof2", a matrix "mat" and a penalty file "pen"; every '/' past an
// argument's first character becomes '_' so that no other file is reached.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "operations/state.h"
#include "fuzz_support.h"

namespace veralin::fuzzing {

/// Writes the files the arguments may name into `dir`.
inline void write_command_line_files(const std::string& dir) {
    write_case_file(dir + "/seqs", ">one\nACGTACGTAC\n>two\nACGAACGTTC\n>three\nAGGTACCTAC\n");
    write_case_file(dir + "/prof1", ">p1a\nACGT-CGTAC\n>p1b\nACGTACG-AC\n");
    write_case_file(dir + "/prof2", ">p2a\nACGTTCGTAC\n>p2b\nAC-TACGTAC\n");
    write_case_file(dir + "/mat", "   A  C  G  T\nA  5\nC -4  5\nG -4 -4  5\nT -4 -4 -4  5\n");
    write_case_file(dir + "/pen", "A 10\nC 20\nG -5\nT 0\n");
}

inline void check_parse(const std::vector<std::string>& args) {
    CommandLine line;
    const int result = parse_options(args, line);
    const int count = static_cast<int>(args.size());
    if (result != -1 && result != count) invariant_broken("parse result");
    if (result < 0) return;
    for (auto table : {parameter_options(), file_options(), action_options()}) {
        for (const OptionRow& row : table) {
            const int at = line.slots[static_cast<std::size_t>(row.slot)];
            if (at < 0) continue;
            if (at >= count) invariant_broken("slot past the arguments");
            // `help` and `check` share a slot: the argument names one of them.
            bool named = false;
            for (auto t : {parameter_options(), file_options(), action_options()})
                for (const OptionRow& r : t) named = named || (r.slot == row.slot && line.names[at] == r.name);
            if (!named) invariant_broken("slot at an argument naming another option");
            if (row.type != OptionType::none && !line.values[static_cast<std::size_t>(at)])
                invariant_broken("option without its value");
        }
    }
    for (const OptionRow& row : parameter_options()) {
        if (row.type != OptionType::choice) continue;
        for (const auto& value : line.values) {
            if (!value) continue;
            const int c = match_choice(*value, row.choices);
            if (c < -1 || c >= static_cast<int>(row.choices.size())) invariant_broken("choice index");
        }
        // A choice word that no other choice starts with selects itself.
        for (std::size_t c = 0; c < row.choices.size(); ++c) {
            const std::string_view word = row.choices[c];
            bool prefix_of_other = false;
            for (std::size_t o = 0; o < row.choices.size(); ++o)
                prefix_of_other = prefix_of_other || (o != c && std::string_view(row.choices[o]).starts_with(word));
            if (!prefix_of_other && match_choice(word, row.choices) != static_cast<int>(c))
                invariant_broken("a choice word does not select itself");
        }
    }
}

inline void check_choices_from_input(const std::vector<std::string>& args) {
    if (args.size() < 2) return;
    std::vector<const char*> choices;
    for (std::size_t i = 1; i < args.size() && choices.size() < 8; ++i) choices.push_back(args[i].c_str());
    const int c = match_choice(args[0], choices);
    if (c < -1 || c >= static_cast<int>(choices.size())) invariant_broken("choice index from input");
    if (c >= 0) {
        // The selected word agrees with the value at the deciding position,
        // so they share at least one character.
        const std::string_view word = choices[static_cast<std::size_t>(c)];
        bool agree = false;
        for (std::size_t p = 0; p < word.size() && p < args[0].size(); ++p) agree = agree || word[p] == args[0][p];
        if (!agree) invariant_broken("a choice selected without agreement");
    }
}

/// Runs one input; `dir` must hold the files of write_command_line_files.
inline void run_command_line_case(const std::uint8_t* data, std::size_t size, const std::string& dir) {
    std::vector<std::string> args;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        args.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    SilentScope quiet;
    check_parse(args);
    check_choices_from_input(args);

    // Only the files in `dir`: relative names, no '/' past the option marker.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string& a = args[i];
        const bool marked = !a.empty() && (i > 0 || a[0] == '/');
        for (std::size_t p = marked ? 1 : 0; p < a.size(); ++p)
            if (a[p] == '/') a[p] = '_';
    }
    for (std::string& a : args) {
        std::size_t eq = a.find('=');
        std::string_view tail = eq == std::string::npos ? std::string_view(a) : std::string_view(a).substr(eq + 1);
        if (tail.starts_with("..")) a.replace(eq == std::string::npos ? 0 : eq + 1, 2, "__");
    }
    ProcessState state;
    state.run.interactive = !args.empty() && args.back() == "/interactive";
    const std::string before = [] {
        char buffer[4096];
        return std::string(getcwd(buffer, sizeof buffer) ? buffer : "");
    }();
    if (chdir(dir.c_str()) != 0) invariant_broken("cannot enter the case directory");
    FrontEndPlan plan = prepare_run(state, args);
    if (chdir(before.c_str()) != 0) invariant_broken("cannot leave the case directory");
    if (plan.ended && plan.status != 0 && plan.status != 1) invariant_broken("exit status");
    if (!plan.ended) {
        const Parameters& p = state.params;
        if (p.alphabet < 1 || p.alphabet > 6) invariant_broken("alphabet size");
        if (p.ktuple < 1 || p.ktuple > 2 || p.outlen < 1 || p.seed < 1) invariant_broken("parameter range");
        if (p.gapopen < 0 || p.gapext < 0 || p.pwgapopen < 0 || p.pwgapext < 0) invariant_broken("negative gap penalty");
    }
}

}  // namespace veralin::fuzzing
