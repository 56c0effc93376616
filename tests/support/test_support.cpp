// Shared test helpers: see test_support.h.
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Gives the tests scratch directories, whole-file reads and writes, and a way to start a program
// and collect its output. The launcher forks, connects three pipes and serves them in parallel, so
// that a full pipe does not stall the exchange; the run of the veralin binary and the option
// listing are built on it. Failing to set up a directory, pipe or process aborts the whole test
// program, while a program that cannot be started shows up as exit status 127.
extern char** environ;

namespace veralin::testing {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veralin-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable copy that ends
    // in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string source_dir() { return VERALIN_SOURCE_DIR; }

std::vector<std::string> saved_fuzz_inputs(const std::string& target, const std::string& module) {
    std::vector<std::string> paths;
    for (const std::string& folder : {"/fuzz/corpus/" + target, "/tests/" + module + "/data/fuzz/" + target}) {
        const std::filesystem::path dir = source_dir() + folder;
        std::error_code ec;
        // A folder may be absent, and then adds nothing.
        if (!std::filesystem::is_directory(dir, ec)) continue;
        std::vector<std::string> here;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file()) here.push_back(entry.path().string());
        // Directory iteration has no fixed order. Sorting each folder by itself keeps the corpus
        // paths ahead of the test data paths.
        std::sort(here.begin(), here.end());
        paths.insert(paths.end(), here.begin(), here.end());
    }
    return paths;
}

namespace {

// On a pipe, the end comes only when every write end is closed, so the caller must close its own
// copy first.
std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, const std::string& stdin_text) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) std::abort();
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // A failed chdir gives the same 127 as a failed execvp, so the caller cannot tell them
        // apart.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        // putenv replaces an earlier entry of the same name, so a DISPLAY given by the caller
        // overrides the empty one placed first.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Unlike exit, _exit does not flush the stdio buffers copied from the parent, whose text
        // would otherwise appear twice.
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::thread feeder([&] {
        std::size_t done = 0;
        while (done < stdin_text.size()) {
            ssize_t n = write(in_pipe[1], stdin_text.data() + done, stdin_text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(in_pipe[1]);
    });
    RunResult r;
    // If both outputs were read in turn, a program filling the error pipe would block while this
    // side still waited for its standard output.
    std::thread err_reader([&] { r.err = read_all(err_pipe[0]); });
    r.out = read_all(out_pipe[0]);
    err_reader.join();
    feeder.join();
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

RunResult run_veralin(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env) {
    // A run without /batch opens the editor window; it never reaches the
    // tester's own display unless the caller names one.
    std::vector<std::string> full = {"DISPLAY="};
    full.insert(full.end(), env.begin(), env.end());
    return run_program(VERALIN_BINARY, args, cwd, full);
}

bool program_available(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::vector<std::string> listed_options() {
    TempDir dir;
    std::istringstream in(run_veralin({"/options"}, dir.path()).out);
    std::vector<std::string> names;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        // The two leading characters are skipped, and the name ends at an equals sign or a blank.
        // With neither present, the rest of the line is taken.
        std::size_t end = line.find_first_of("= ", 2);
        names.push_back(line.substr(2, end - 2));
    }
    return names;
}

// `text` holds `name` as a whole word ("/profile" is not found in "/profile1").
bool mentions(const std::string& text, const std::string& name) {
    // A rejected hit only moves the search on, so /profile is still found in "/profile1 /profile".
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        std::size_t end = at + name.size();
        if (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

}  // namespace veralin::testing
