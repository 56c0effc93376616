// The parameter file: a command line, continued over several lines, that
// records the files and parameters an alignment operation used.
#pragma once

#include <cstdio>
#include <string>

#include "base/params.h"
#include "sequences/store.h"
#include "sequences/writers.h"

namespace veralin {

/// Writes the parameter lines to an open file (not closed here).
void write_parameter_lines(std::FILE* file, const Alignment& store, const Parameters& params);

/// base(sequence_file_name) + "par" when `params.parameter_output` is on,
/// else "".
std::string parameter_file_name(const Alignment& store, const Parameters& params);

/// When `params.parameter_output` is on: writes the parameter file into
/// `out`, which the operation commits with its other outputs (the earlier
/// file stays until then).  When it cannot be opened or written the
/// operation goes on without it (the error is reported).
void write_parameter_file(const Alignment& store, const Parameters& params, OutputFile& out);

}  // namespace veralin
