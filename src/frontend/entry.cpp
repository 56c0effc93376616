// Program entry: see entry.h.
#include "frontend/entry.h"

#include <string>
#include <vector>

#include "frontend/data_files.h"
#include "frontend/messages.h"
#include "frontend/options.h"

namespace veralin {

int run_editor(ProcessState&) {
    print("The alignment editor window is not available in this build; run with /batch.\n");
    return 1;
}

int program_entry(int argc, char** argv) {
    // Start-up: memory failures become the fatal message, the data directory
    // is found from the program's path, and the process state (run flags,
    // parameters, empty store) exists before the command line is looked at.
    install_out_of_memory_handler();
    set_program_path(argc > 0 ? argv[0] : nullptr);
    ProcessState& state = process_state();

    if (argc > 1) {
        std::vector<std::string> args(argv + 1, argv + argc);
        FrontEndResult result = run_front_end(state, args);
        if (result.finished) return result.status;
    }
    return run_editor(state);
}

}  // namespace veralin
