// The gap penalty model: see gap_penalties.h.
#include "scoring/gap_penalties.h"

#include "frontend/messages.h"

namespace veralin {

bool check_penalty_file(const std::string&, int) {
    error("Penalty files are not available yet\n");
    return false;
}

}  // namespace veralin
