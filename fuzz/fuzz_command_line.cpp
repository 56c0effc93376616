// libFuzzer target: argument vectors made from arbitrary bytes, through the
// option parser, the choice matcher and the front-end preparation (which
// never exits the process).  See command_line_harness.h.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "command_line_harness.h"

namespace {

const std::string& case_dir() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/veralin-fuzz-args-XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        veralin::fuzzing::write_command_line_files(tmpl);
        return tmpl;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    veralin::fuzzing::run_command_line_case(data, size, case_dir());
    return 0;
}
