// Format conversion: the `convert` batch operation.
#include "frontend/batch.h"
#include "frontend/messages.h"

namespace veralin {

bool convert(ProcessState&) {
    error("Format conversion is not available yet\n");
    return false;
}

}  // namespace veralin
