// Shared test helpers: temporary directories, files, and running the real
// veralin binary with its standard output and exit status.
#pragma once

#include <string>
#include <vector>

namespace veralin::testing {

/// A fresh directory under the system temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    /// path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

/// Whole file as bytes; "" when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct RunResult {
    int status = -1;     ///< exit status (-1 when killed by a signal)
    std::string out;     ///< standard output
    std::string err;     ///< standard error
};

/// Runs the veralin binary with `args` (no shell involved) in directory `cwd`
/// (empty: the current one), with extra environment entries "NAME=value".
/// DISPLAY is emptied unless `env` sets it, so a run that opens the editor
/// window ends at once with its no-display message.
RunResult run_veralin(const std::vector<std::string>& args, const std::string& cwd = "",
                      const std::vector<std::string>& env = {});

/// Runs any program (looked up on PATH) the same way.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = "", const std::vector<std::string>& env = {},
                      const std::string& stdin_text = "");

/// True when `program` is found on PATH.
bool program_available(const std::string& program);

/// The option names `veralin /options` lists, with their slash.
std::vector<std::string> listed_options();

/// `text` holds `name` as a whole word ("/profile" is not found in "/profile1").
bool mentions(const std::string& text, const std::string& name);

/// The source tree (for examples/ and data/).
std::string source_dir();

/// Saved inputs of fuzz target `target`: its seeds (fuzz/corpus/<target>/)
/// and the inputs it once failed on (tests/<module>/data/fuzz/<target>/),
/// as paths in name order.
std::vector<std::string> saved_fuzz_inputs(const std::string& target, const std::string& module);

}  // namespace veralin::testing
