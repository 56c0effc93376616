// libFuzzer target: arbitrary bytes as a sequence file in every format and
// at alphabet sizes 1, 3 and 6, read plain or as profiles, then written in
// every output format.  See sequence_files_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sequence_files_harness.h"

namespace {

// One private directory per fuzzing process for the case files.
const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_case(data, size, case_dir());
    return 0;
}
