// libFuzzer target: arbitrary bytes as a matrix file (BLAST layout or rule
// file) over a small alphabet, then the working score matrix.  See scoring_files_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scoring_files_harness.h"

namespace {

const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-mat-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_matrix_case(data, size, case_dir());
    return 0;
}
