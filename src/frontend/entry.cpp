// Program entry: see entry.h.
#include "frontend/entry.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/safe_output.h"

#include "frontend/data_files.h"
#include "frontend/messages.h"
#include "frontend/options.h"

namespace veralin {

int run_editor(ProcessState&) {
    print("The alignment editor window is not available in this build; run with /batch.\n");
    return 1;
}

namespace {

int run_program(int argc, char** argv) {
    set_program_path(argc > 0 ? argv[0] : nullptr);
    ProcessState& state = process_state();

    if (argc > 1) {
        std::vector<std::string> args(argv + 1, argv + argc);
        FrontEndResult result = run_front_end(state, args);
        if (result.finished) return result.status;
    }
    return run_editor(state);
}

}  // namespace

int program_entry(int argc, char** argv) {
    // Start-up: closed standard streams are opened on /dev/null (so no
    // output file takes their place), interrupted runs remove their
    // temporary outputs, memory failures become the fatal message, the data
    // directory is found from the program's path, and the process state (run
    // flags, parameters, empty store) exists before the command line is
    // looked at.
    protect_standard_streams();
    install_output_signal_handlers();
    install_out_of_memory_handler();
    // No exception ends the process unreported.
    try {
        return run_program(argc, argv);
    } catch (const std::bad_alloc&) {
        fatal("Out of memory\n");
    } catch (const std::exception& e) {
        error("%s\n", e.what());
    }
    return 1;
}

}  // namespace veralin
