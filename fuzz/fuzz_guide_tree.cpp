// libFuzzer target: arbitrary bytes as a guide tree file for 2..12
// sequences, followed by weights and groups.  See guide_tree_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "guide_tree_harness.h"

namespace {

const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-tree-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_guide_tree_case(data, size, case_dir());
    return 0;
}
