// Program entry: the command line, then the editor window unless the run
// ended there (batch mode, help, errors).
#include "editor/editor.h"
#include "frontend/entry.h"

int main(int argc, char** argv) {
    veralin::EntryResult entry = veralin::program_entry(argc, argv);
    if (entry.finished) return entry.status;
    return veralin::run_editor(veralin::process_state(), entry.trees);
}
