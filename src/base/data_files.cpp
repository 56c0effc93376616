// Locating data files: see data_files.h.
#include "base/data_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/text_input.h"

#ifndef VERALIN_SOURCE_DATA_DIR
#define VERALIN_SOURCE_DATA_DIR ""
#endif
#ifndef VERALIN_BUILD_DIR
#define VERALIN_BUILD_DIR ""
#endif

namespace veralin {

namespace {
std::string& program_path() {
    static std::string path;
    return path;
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
    if (!program_path().empty()) return std::filesystem::absolute(program_path(), ec).parent_path();
    return {};
}
// True when `dir` is the build directory or one below it.
bool inside_build_tree(const std::filesystem::path& dir) {
    const std::string build = VERALIN_BUILD_DIR;
    if (build.empty() || dir.empty()) return false;
    std::error_code ec;
    auto canonical_build = std::filesystem::weakly_canonical(build, ec);
    if (ec) return false;
    auto canonical_dir = std::filesystem::weakly_canonical(dir, ec);
    if (ec) return false;
    auto rel = canonical_dir.lexically_relative(canonical_build);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

void set_program_path(const char* argv0) { program_path() = argv0 ? argv0 : ""; }

bool file_readable(const std::string& name) {
    std::FILE* f = open_input_file(name);
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string find_data_file(const std::string& relative) {
    std::filesystem::path dir = executable_dir();
    if (!dir.empty()) {
        auto installed = dir / ".." / "share" / "veralin" / relative;
        if (file_readable(installed.string())) return installed.lexically_normal().string();
    }
    // The source tree's data/ serves only programs run from the build tree:
    // an installed copy reads its own data directory and nothing else.
    std::string source = VERALIN_SOURCE_DATA_DIR;
    if (!source.empty() && inside_build_tree(dir)) {
        auto p = std::filesystem::path(source) / relative;
        if (file_readable(p.string())) return p.string();
    }
    return "";
}

}  // namespace veralin
