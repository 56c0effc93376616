// Sequence file input: see readers.h.
#include "sequences/readers.h"

#include "frontend/messages.h"

namespace veralin {

int load_sequences(Alignment&, bool) {
    error("Reading sequence files is not available yet\n");
    return -1;
}

int load_profile(Alignment&, int) {
    error("Reading profile files is not available yet\n");
    return -1;
}

}  // namespace veralin
