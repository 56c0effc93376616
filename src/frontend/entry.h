// Program entry: start-up initialisation, the command line, then the editor
// window or the end of a batch run.
#pragma once

#include "frontend/state.h"

namespace veralin {

/// Runs the whole program; returns the process exit status: 0 after a batch
/// operation that completed, 1 after any error, after the help or option
/// listing, and while the editor window is not part of the build.
int program_entry(int argc, char** argv);

/// The editor window, started in interactive mode with whatever the command
/// line loaded and set.  Returns the exit status.
int run_editor(ProcessState& state);

}  // namespace veralin
