// The process-wide state: see state.h.
#include "operations/state.h"

namespace veralin {

ProcessState& process_state() {
    static ProcessState state;
    return state;
}

}  // namespace veralin
