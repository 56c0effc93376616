// The parameter file: a command line, continued over several lines, that
// records the files and parameters an alignment operation used.
#pragma once

#include <cstdio>
#include <string>

#include "base/params.h"
#include "sequences/store.h"

namespace veralin {

/// Writes the parameter lines to an open file (not closed here).
void write_parameter_lines(std::FILE* file, const Alignment& store, const Parameters& params);

/// When `params.parameter_output` is on: deletes base(sequence_file_name) +
/// "par", then writes it.  When it cannot be opened the operation goes on
/// without it (the open reports the error).
void write_parameter_file(const Alignment& store, const Parameters& params);

}  // namespace veralin
