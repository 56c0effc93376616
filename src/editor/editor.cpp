// The editor window: see editor.h.
#include "editor/editor.h"

#include "base/messages.h"

namespace veralin {

int run_editor(ProcessState&, const TreeRequests&) {
    print("The alignment editor window is not available in this build; run with /batch.\n");
    return 1;
}

}  // namespace veralin
