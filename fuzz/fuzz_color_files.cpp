// libFuzzer target: arbitrary bytes as a colour parameter file and a
// printer colour file, loaded and used to colour a small alignment.  See
// color_files_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "color_files_harness.h"

namespace {

const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-color-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_color_case(data, size, case_dir());
    return 0;
}
