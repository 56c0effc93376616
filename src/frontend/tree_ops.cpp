// The tree operations of the command line: `tree` and `bootstrap`.
#include "frontend/batch.h"
#include "frontend/messages.h"

namespace veralin {

bool phylogenetic_tree(ProcessState&) {
    error("Phylogenetic tree building is not available yet\n");
    return false;
}

bool bootstrap(ProcessState&) {
    error("Bootstrapping is not available yet\n");
    return false;
}

}  // namespace veralin
