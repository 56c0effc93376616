// Program entry: start-up initialisation, the command line, then the editor
// window or the end of a batch run.
#pragma once

namespace veralin {

/// Runs the whole program; returns the process exit status.
int program_entry(int argc, char** argv);

}  // namespace veralin
