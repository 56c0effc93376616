// Batch operations: see batch.h.
#include "frontend/batch.h"

#include "frontend/messages.h"

namespace veralin {

namespace {
bool not_yet(const char* what) {
    error("%s is not available yet\n", what);
    return false;
}
}  // namespace

bool complete_alignment(ProcessState&, TreeRequests&) { return not_yet("Complete alignment"); }
bool guide_tree_only(ProcessState&, TreeRequests&) { return not_yet("Guide tree building"); }
bool align_from_tree(ProcessState&, TreeRequests&) { return not_yet("Alignment from a guide tree"); }
bool sequences_to_profile(ProcessState&, TreeRequests&) { return not_yet("Sequences to profile alignment"); }
bool profile_to_profile(ProcessState&, TreeRequests&) { return not_yet("Profile to profile alignment"); }

}  // namespace veralin
