// libFuzzer target: arbitrary bytes as a residue penalty file over a small
// alphabet: check, load and use.  See scoring_files_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scoring_files_harness.h"

namespace {

const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-pen-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_penalty_case(data, size, case_dir());
    return 0;
}
