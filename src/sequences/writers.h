// Writing the Alignment store as an alignment file: the VERALIN format (with
// its consensus line), GCG/MSF, PHYLIP, NBRF/PIR and GDE, and write_selected,
// which writes every switched-on format after an alignment.
//
// Contents: AlignmentFormat and its order; OutputFile,
// AlignmentOutputs (the five output files an operation writes);
// format_switched_on; the five writers; write_selected.
//
// Each writer takes an open file and a window of the store: store columns
// first_col..first_col+ncols-1 (1-based) of the sequences in output rows
// first_row..last_row (row r is sequence store.output_order[r]).  Every
// column takes alphabet-size characters: a residue's word in normalised
// spelling, or the gap word for any code outside the table.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/params.h"
#include "base/safe_output.h"
#include "sequences/store.h"

namespace veralin {

/// The alignment output formats, in the order they are opened and written.
enum class AlignmentFormat { veralin = 0, pir = 1, gcg = 2, phylip = 3, gde = 4 };
constexpr int ALIGNMENT_FORMAT_COUNT = 5;
constexpr std::array<AlignmentFormat, ALIGNMENT_FORMAT_COUNT> ALIGNMENT_FORMATS = {
    AlignmentFormat::veralin, AlignmentFormat::pir, AlignmentFormat::gcg, AlignmentFormat::phylip,
    AlignmentFormat::gde};

/// True when the format's output switch (output_veralin, output_pir, ...) is on.
bool format_switched_on(const Parameters& params, AlignmentFormat format);

/// An output file opened for writing, with the name it was opened under.
/// The file is a SafeOutput (base/safe_output.h): what it replaces stays as
/// it was until file.commit(); dropped unfinished, it leaves nothing behind.
struct OutputFile {
    std::string name;   ///< the name as opened (reported in "... file created [%s]")
    SafeOutput file;    ///< the open file (file.get()); not open when not opened
    explicit operator bool() const { return file.is_open(); }
};

/// The output files of one operation, one slot per alignment format.  The
/// front end's open_outputs (frontend/output_files.h) fills the slots of the
/// switched-on formats; write_selected writes and closes them.  Slots of
/// formats not switched on stay empty.
struct AlignmentOutputs {
    std::array<OutputFile, ALIGNMENT_FORMAT_COUNT> files;
    OutputFile& operator[](AlignmentFormat format) { return files[static_cast<int>(format)]; }
    const OutputFile& operator[](AlignmentFormat format) const { return files[static_cast<int>(format)]; }
};

/// VERALIN format: header, then blocks of params.outlen columns with mask
/// lines, sequence lines (numbered when params.seqnos) and the consensus
/// line.  A line width outside 1..1000 reports "Output line width out of
/// range (1-1000)\n" after the header and returns false.
bool write_veralin(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
                   int first_row, int last_row);
/// GCG/MSF format with per-sequence and total checks and the weights.
void write_gcg_msf(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
                   int first_row, int last_row);
/// PHYLIP interleaved format; names cut to 10 characters, with a warning
/// when any was longer (and when two cut names are then equal).  The header
/// gives the number of characters per sequence (ncols times the word size).
void write_phylip(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
                  int first_row, int last_row);
/// NBRF/PIR format: ">P1;" entries with titles and the end marker '*'.
void write_pir(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
               int first_row, int last_row);
/// GDE format: '%' entries, then the gap penalty masks to be written.
void write_gde(std::FILE* file, const Alignment& store, const Parameters& params, int first_col, int ncols,
               int first_row, int last_row);

/// The GCG check of one sequence's words (alphabet-size characters each):
/// the sum over word w and its characters of (w mod 57 + 1) times the
/// character in upper case, modulo 10000.
long gcg_check(std::string_view characters, int size);

/// Writes rows first_row..last_row over every column (the greatest length
/// among them) in each switched-on format whose file is open, in the order
/// VERALIN, NBRF/PIR, GCG/MSF, PHYLIP, GDE; closes each file and reports
/// "VERALIN-Alignment file created  [%s]" (and the like) with its name.
/// Each file replaces the earlier one of its name only once written in
/// full.  Returns false when a file could not be written in full ("Cannot
/// write output file [%s]", no "created" line, the earlier file kept) or the
/// VERALIN line width was out of range (nothing written); the other formats
/// are still written.
bool write_selected(const Alignment& store, const Parameters& params, AlignmentOutputs& outputs, int first_row,
                    int last_row);

/// The two halves of write_selected, for an operation that commits the
/// alignment together with its other outputs.  write_formats writes every
/// switched-on open format and leaves it pending; a format that could not be
/// written is dropped after its message: false.  commit_formats then
/// replaces the earlier files and reports each "created" line.
bool write_formats(const Alignment& store, const Parameters& params, AlignmentOutputs& outputs, int first_row,
                   int last_row);
bool commit_formats(const Parameters& params, AlignmentOutputs& outputs);

}  // namespace veralin
