// Helpers of the tests that run the real editor window: a fixture holding a
// private X server for its suite that runs the binary with the test log and
// script, a window kept running for xdotool and screenshots, and polling of
// the event log.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "editor/x_server.h"
#include "support/test_support.h"

namespace veralin::wintest {

using veralin::testing::read_file;
using veralin::testing::RunResult;
using veralin::testing::XServer;

/// A suite of window tests: one X server for the suite (the tests skip when
/// it cannot start), a fresh directory per test, the binary run there on a
/// test script with its event log.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new XServer;
        if (!server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (server) server->stop();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) GTEST_SKIP() << "Xvfb is not installed (or did not start): the window tests need it";
        prepare();
    }
    /// The files a test of the suite starts from, written into `dir`.
    virtual void prepare() {}

    /// The display, the event log and (when `scripted`) the test script.
    std::vector<std::string> env(bool scripted = true) const {
        std::vector<std::string> e = {"DISPLAY=" + server->display(), "VERALIN_TEST_LOG=" + dir.file("events.log")};
        if (scripted) e.push_back("VERALIN_TEST_SCRIPT=" + dir.file("script.txt"));
        return e;
    }
    /// Runs the window in `dir` on `args` with `script`, at most `seconds`.
    RunResult run(const std::vector<std::string>& args, const std::string& script, int seconds) {
        veralin::testing::write_file(dir.file("script.txt"), script);
        std::vector<std::string> command = {std::to_string(seconds), VERALIN_BINARY};
        command.insert(command.end(), args.begin(), args.end());
        return veralin::testing::run_program("timeout", command, dir.path(), env());
    }
    RunResult run(const std::vector<std::string>& args, const std::string& script) {
        return run(args, script, run_seconds);
    }
    std::string log() const { return read_file(dir.file("events.log")); }

    static inline XServer* server = nullptr;
    veralin::testing::TempDir dir;
    /// How long `run` lets the window go when no limit is given.
    int run_seconds = 60;
};

/// The binary running in the background in `dir` with `env`; ended by its
/// PID when this goes away.
class RunningWindow {
public:
    RunningWindow(const std::string& dir, const std::vector<std::string>& env, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) dup2(devnull, 1);
            std::vector<char*> argv = {const_cast<char*>(VERALIN_BINARY)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VERALIN_BINARY, argv.data());
            _exit(127);
        }
    }
    RunningWindow(const RunningWindow&) = delete;
    RunningWindow& operator=(const RunningWindow&) = delete;
    ~RunningWindow() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    /// Waits for the program to end by itself; its exit status, or -1.
    int wait_for_exit(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
private:
    pid_t pid_ = -1;
};

/// Waits until `file` holds `text`; false after `seconds`.
inline bool wait_for(const std::string& file, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (read_file(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// The pixels of a `width` x `height` area of window `wid` from (x, y),
/// measured from the window's top left corner (menu bar included): 3 bytes
/// (red, green, blue) per pixel, row by row; empty when the window could
/// not be captured.  `png` is where the capture is kept.
inline std::string window_pixels(const std::vector<std::string>& xenv, const std::string& wid,
                                 const std::string& png, int x, int y, int width, int height) {
    if (veralin::testing::run_program("import", {"-window", wid, png}, "", xenv).status != 0) return "";
    const std::string crop =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    RunResult r = veralin::testing::run_program("convert", {png, "-crop", crop, "+repage", "-depth", "8", "rgb:-"});
    if (r.status != 0 || r.out.size() != static_cast<std::size_t>(width) * height * 3) return "";
    return r.out;
}

/// The directory of the binary, where screenshots are kept for a look.
inline std::string screenshot_dir() {
    const std::string binary = VERALIN_BINARY;
    return binary.substr(0, binary.rfind('/') + 1);
}

}  // namespace veralin::wintest
