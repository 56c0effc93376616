// Reading sequence files into the Alignment store: format detection, the
// counting and reading passes of the seven input formats, gap penalty masks.
#pragma once

#include "sequences/store.h"

namespace veralin {

/// Reads store.sequence_file_name (replacing, or appending when `append`) with
/// the alphabet size store.alphabet.size.  Returns the number of sequences
/// read; 0 after "No sequences in file!  Bad format?"; -1 after an error.
int load_sequences(Alignment& store, bool append);

/// Reads store.sequence_file_name as profile `profile_no` (1 or 2).  Returns
/// the new nseqs, or 0 / -1 after a message.
int load_profile(Alignment& store, int profile_no);

}  // namespace veralin
