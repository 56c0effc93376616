// Program entry: see entry.h.
#include "frontend/entry.h"

#include "frontend/messages.h"
#include "frontend/state.h"

namespace veralin {

int program_entry(int argc, char** argv) {
    install_out_of_memory_handler();
    (void)process_state();
    if (argc > 1) {
        (void)argv;
        print("veralin: the command line is not available yet\n");
        return 1;
    }
    print("veralin: the editor window is not available in this build\n");
    return 1;
}

}  // namespace veralin
