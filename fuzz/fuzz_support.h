// Pieces shared by the parser fuzzers (guide trees, matrix files, penalty
// files, command lines) and the tests that replay their saved inputs: a
// silent message sink, the abort that reports a broken invariant, and case
// files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace veralin::fuzzing {

/// Installs a SilentSink for its lifetime.
class SilentScope {
public:
    SilentScope() : previous_(set_message_sink(&sink_)) {}
    ~SilentScope() { set_message_sink(previous_); }
    SilentScope(const SilentScope&) = delete;
    SilentScope& operator=(const SilentScope&) = delete;
private:
    SilentSink sink_;
    MessageSink* previous_;
};

/// A broken invariant: the fuzzer reports the abort as a crash.
[[noreturn]] inline void invariant_broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void write_case_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) invariant_broken("cannot write the case file");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace veralin::fuzzing
