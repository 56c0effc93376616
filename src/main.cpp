// Program entry: the command line, then the editor window unless the run
// ended there (batch mode, help, errors).  No exception ends the process
// unreported: exhausted memory is the fatal message, anything else an error
// and status 1.
#include <exception>
#include <new>

#include "base/messages.h"
#include "editor/editor.h"
#include "frontend/entry.h"

int main(int argc, char** argv) {
    try {
        veralin::EntryResult entry = veralin::program_entry(argc, argv);
        if (entry.finished) return entry.status;
        return veralin::run_editor(veralin::process_state(), entry.trees);
    } catch (const std::bad_alloc&) {
        veralin::fatal("Out of memory\n");
    } catch (const std::exception& e) {
        veralin::error("%s\n", e.what());
    }
    return 1;
}
