// Program entry: the command line, then the editor window unless the run
// ended there (batch mode, help, errors).  No exception ends the process
// unreported: exhausted memory is the fatal message, anything else an error
// and status 1.
#include <exception>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/messages.h"
#include "editor/editor.h"
#include "frontend/entry.h"

int main(int argc, char** argv) {
#if defined(M_ARENA_MAX)
    // Every worker thread would otherwise get a heap of its own that keeps
    // what it freed: on 15 threads a third of the peak memory of an
    // alignment of 1 000 sequences, and no faster.
    mallopt(M_ARENA_MAX, 2);
#endif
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
