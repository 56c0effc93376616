// Program entry: start-up initialisation and the command line, up to the
// end of a batch run or the hand-over to the editor window.
#pragma once

#include "operations/operations.h"
#include "operations/state.h"

namespace veralin {

/// What the entry leaves to main().
struct EntryResult {
    bool finished = false;  ///< the run is over: exit with `status`
    int status = 0;         ///< exit status when `finished`
    TreeRequests trees;     ///< otherwise: guide tree requests kept for the editor window
};

/// Start-up, then the command line.  A batch run, the help or option
/// listing, or an error ends here (`finished`); otherwise the editor window
/// is to run on process_state() as the command line left it.
EntryResult program_entry(int argc, char** argv);

/// Worker threads of the engines: VERALIN_THREADS when it is a positive
/// integer (at most 256), else the number of cores.
int thread_count_from_environment();

}  // namespace veralin
