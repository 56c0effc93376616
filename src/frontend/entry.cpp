// Program entry: see entry.h.
#include "frontend/entry.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/data_files.h"
#include "base/messages.h"
#include "base/safe_output.h"
#include "frontend/options.h"

namespace veralin {

int thread_count_from_environment() {
    if (const char* v = std::getenv("VERALIN_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        if (end != v && n > 0) return n > 256 ? 256 : static_cast<int>(n);
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores ? static_cast<int>(cores) : 1;
}

EntryResult program_entry(int argc, char** argv) {
    // Start-up: closed standard streams are opened on /dev/null (so no
    // output file takes their place), interrupted runs remove their
    // temporary outputs, memory failures become the fatal message, the data
    // directory is found from the program's path, and the process state (run
    // flags, parameters, empty store) exists before the command line is
    // looked at.
    protect_standard_streams();
    install_output_signal_handlers();
    install_out_of_memory_handler();
    set_program_path(argc > 0 ? argv[0] : nullptr);
    ProcessState& state = process_state();
    state.threads = thread_count_from_environment();

    EntryResult entry;
    if (argc > 1) {
        std::vector<std::string> args(argv + 1, argv + argc);
        FrontEndResult result = run_front_end(state, args);
        if (result.finished) {
            entry.finished = true;
            entry.status = result.status;
            return entry;
        }
        entry.trees = result.plan.trees;
    }
    return entry;
}

}  // namespace veralin
