// Naming and opening the output files of the batch operations: derived names
// (base name + extension), the alignment output files of the switched-on
// formats, and single named files such as a guide tree.
//
// Contents: base_name, derived_name, format_extension, is_input_file,
// same_file, check_run_files, alignment_output_names, open_derived,
// open_named, open_outputs; finishing, committing and discarding outputs.
//
// Every output is a SafeOutput (base/safe_output.h): the file it replaces
// stays as it was until the output is committed.  An operation opens its
// outputs, writes them, and commits them only once its work has succeeded;
// outputs it drops unfinished (PendingOutput, PendingOutputs) leave nothing
// behind.
//
// Usage by an operation (see convert.cpp):
//     AlignmentOutputs outputs;
//     if (!open_outputs(state.store, state.params, base_name(state.store.sequence_file_name), outputs))
//         return false;                       // already reported
//     ... run the engines ...
//     return write_selected(state.store, state.params, outputs, 1, state.store.nseqs);
// A guide tree file: `OutputFile tree = name.empty() ? open_derived(store, base, "dnd")
//                                                    : open_named(store, name);`
// then write to tree.file.get(); close_output(tree, "... created [%s]")
// commits it (a tree read back before the operation ends: finish_output, read
// tree.file.written_path(), commit_output at the end).
//
// Before any work an operation calls check_run_files with every file it
// reads and every output it will write: an output that is an input, or two
// outputs of the same name, stop it.
//
// No output is ever opened over a file that was read: a name equal to (or the
// same file as) store.sequence_file_name, profile1_file_name or
// profile2_file_name gives the warning "Output file name is the same as input
// file." and the open fails, so the operation stops with a failure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/params.h"
#include "sequences/store.h"
#include "sequences/writers.h"

namespace veralin {

/// The name up to and including its last '.'; when no '.' follows the last
/// directory separator ('/' or '\\'), or there is none, the whole name and a
/// '.'.  "seqs.fasta" -> "seqs.", "seqs" -> "seqs.", "old.data/seqs" ->
/// "old.data/seqs.".
std::string base_name(std::string_view file_name);

/// base_name(file_name) + extension.
std::string derived_name(std::string_view file_name, std::string_view extension);

/// "aln", "pir", "msf", "phy" or "gde".
const char* format_extension(AlignmentFormat format);

/// True when `name` names one of the files read into the store (the same
/// text, or the same file reached by another path).
bool is_input_file(const Alignment& store, const std::string& name);

/// Opens base + extension for writing.  Fails (empty result) after the
/// warning "Output file name is the same as input file." when that is a file
/// that was read, or after the error "Cannot open output file [%s]".
OutputFile open_derived(const Alignment& store, std::string_view base, std::string_view extension);

/// Opens `name` for writing.  Fails after the error "Bad output file [%s]"
/// for an empty name, the same-as-input warning, or "Cannot open output file
/// [%s]".
OutputFile open_named(const Alignment& store, const std::string& name);

/// True when `a` and `b` name the same file: the same text, or the same file
/// reached by another path.  Empty names name nothing.
bool same_file(const std::string& a, const std::string& b);

/// False after the warning "Output file name is the same as input file."
/// when an output names one of the inputs, or after the error "Two outputs
/// of one run have the same name [%s]"; true otherwise.  Empty names are
/// ignored.
bool check_run_files(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

/// The names open_outputs would open: one per switched-on format.
std::vector<std::string> alignment_output_names(const Parameters& params, std::string_view base);

/// Drops `out` when it is still open (an operation that stops early leaves
/// no empty or half-written file behind, and the earlier file stays).
void discard_output(OutputFile& out);

/// An output file that is discarded when it goes away still open; files
/// closed by close_output stay.
struct PendingOutput : OutputFile {
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    PendingOutput& operator=(OutputFile&& f) {
        OutputFile::operator=(std::move(f));
        return *this;
    }
    ~PendingOutput() { discard_output(*this); }
};

/// Commits `out` and shows the information line `created` (a format with
/// one %s for the name).  A failed write or close drops it (the earlier file
/// stays) and gives the error "Cannot write output file [%s]": false.
/// Nothing (true) for a file not opened.
bool close_output(OutputFile& out, const char* created);

/// Hands what was written to the file (readable at out.file.written_path())
/// and shows `created`; the output stays pending until commit_output.  A
/// failed write drops it with the error above: false.
bool finish_output(OutputFile& out, const char* created);

/// Commits a finished output; false after the error above.  True for a
/// file not opened.
bool commit_output(OutputFile& out);

/// Opens the file of every switched-on alignment format, in the order
/// VERALIN, NBRF/PIR, GCG/MSF, PHYLIP, GDE: params.outfile when it is set,
/// otherwise base + the format's extension.  With no format switched on:
/// the error "You must select an alignment output format".  Returns false at
/// the first failure (files opened before it stay open in `outputs`).
bool open_outputs(const Alignment& store, const Parameters& params, std::string_view base,
                  AlignmentOutputs& outputs);

}  // namespace veralin
