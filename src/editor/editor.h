// The alignment editor window: the program's interactive mode.
#pragma once

#include "operations/operations.h"
#include "operations/state.h"

namespace veralin {

/// Opens the editor window on the store and parameters as the command line
/// left them (`trees`: its guide tree requests) and runs it until the user
/// quits.  Returns the process exit status.
int run_editor(ProcessState& state, const TreeRequests& trees);

}  // namespace veralin
