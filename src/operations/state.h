// The process-wide state of one run: run-control flags, parameters and the
// Alignment store.  Only the front end (and the editor) reach it through
// process_state(); engines get what they need as arguments.
#pragma once

#include "base/params.h"
#include "scoring/matrices.h"
#include "sequences/store.h"

namespace veralin {

struct ProcessState {
    RunControl run;      ///< run mode
    Parameters params;   ///< every parameter
    Alignment store;     ///< the sequences
    MatrixSlots matrices;  ///< the four matrix slots
    int threads = 1;       ///< worker threads of the engines (set by the front end)
};

/// The one instance for the whole run.
ProcessState& process_state();

}  // namespace veralin
