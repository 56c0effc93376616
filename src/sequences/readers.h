// Reading sequence files into the Alignment store: format detection, the
// counting and reading passes of the seven input formats (EMBL/SwissProt,
// NBRF/PIR, Pearson, GDE, VERALIN, GCG/MSF, RSF), name clean-up, the
// duplicate-name check and the gap penalty masks of VERALIN and GDE profile
// files.
//
// Contents: SequenceFormat, format_name, ReadOptions, FoundMask;
// read_sequences, load_sequences, load_profile.
//
// Every line is read whole, whatever its length (names keep at most 30
// characters, titles 60), and the whole read is linear in the file size.
// Failures are reported here through the message functions; callers only
// look at the result.
#pragma once

#include <string>

#include "sequences/store.h"

namespace veralin {

/// The input formats, numbered as in "Sequence format is %s".
enum class SequenceFormat { unknown = 0, embl = 1, pir = 2, pearson = 3, gde = 4, veralin = 5, msf = 6, rsf = 7 };

/// The name reported for a format: "EMBL/Swiss-Prot", "PIR", "Pearson", "GDE",
/// "Veralin", "Pileup/MSF", "RSF" or "unknown".
const char* format_name(SequenceFormat format);

/// How a read talks to the user.
struct ReadOptions {
    bool interactive = false;  ///< ask before taking a gap penalty mask (batch: take the first)
    int debug = 0;             ///< above 0: a profile's mask is written to standard output
};

/// A gap penalty mask found in a profile file.
struct FoundMask {
    int kind = 0;          ///< 0 none, 2 gap penalty mask
    GapMask mask;          ///< one character per column, 0-based ('1' where the file says nothing)
    std::string name;      ///< the mask's name, cleaned up, at most 30 characters
};

/// Reads store.sequence_file_name with the alphabet size store.alphabet.size
/// and stores its sequences as first..first+count-1: replacing the store (and
/// the alphabet table) when `append` is false (first must then be 1), else
/// keeping sequences 1..first-1 and extending the table.  Sequences after
/// first-1 left from an earlier read are dropped.  When the table grows, the
/// gap codes of the sequences kept (and of both gap masks) move up with it,
/// so gaps stay gaps.  For `profile_no` 1 or 2 a gap penalty mask in a
/// VERALIN or GDE file is returned in `mask` (when not null).
///
/// Returns the number of sequences stored; 0 when the file holds none or its
/// format is not recognised (the store is then untouched); -1 after an error
/// (already reported): the file cannot be read, a word does not fit the
/// alphabet size, an entry has no residues (store untouched), or two names
/// are equal (the new sequences stay in the store).  store.nseqs is
/// first+count-1 after a successful read.
int read_sequences(Alignment& store, int first, bool append, int profile_no, const ReadOptions& options,
                   FoundMask* mask);

/// Reads store.sequence_file_name (replacing the store, or appending after
/// its last sequence when `append`) with the alphabet size
/// store.alphabet.size.  On success both gap masks are cleared, nseqs is the
/// new total and store_empty is cleared.  Returns the number of sequences
/// read; 0 after "No sequences in file!  Bad format?"; -1 after an error.
int load_sequences(Alignment& store, bool append, const ReadOptions& options = {});

/// Reads store.sequence_file_name as profile `profile_no` (1 or 2), taking
/// over a gap penalty mask found in the file as that profile's mask.
/// Profile 1 replaces the store; profile 2 replaces any sequences after
/// profile 1 and needs profile 1 loaded ("You must read in profile number 1
/// first" otherwise).  Gives the information lines "No. of seqs=%d" (profile
/// 1) or "No. of seqs in profile=%d" and "Total no. of seqs     =%d"
/// (profile 2), then "Sequence %d: ..." for each sequence read.  Returns the
/// new nseqs, or 0 / -1 after a message.
int load_profile(Alignment& store, int profile_no, const ReadOptions& options = {});

}  // namespace veralin
