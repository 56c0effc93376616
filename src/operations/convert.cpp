// Format conversion: the `convert` batch operation writes the sequences in
// store order to every switched-on alignment format.
#include "operations/operations.h"
#include "operations/output_files.h"
#include "sequences/writers.h"

namespace veralin {

bool convert(ProcessState& state) {
    Alignment& store = state.store;
    const std::string base = base_name(store.sequence_file_name);
    if (!check_run_files({store.sequence_file_name, store.profile1_file_name, store.profile2_file_name},
                         alignment_output_names(state.params, base)))
        return false;
    AlignmentOutputs outputs;
    if (!open_outputs(store, state.params, base_name(store.sequence_file_name), outputs)) return false;
    return write_selected(store, state.params, outputs, 1, store.nseqs);
}

}  // namespace veralin
