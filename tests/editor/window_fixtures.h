// Helpers of the tests that run the real editor window: a private Xvfb
// (found through -displayfd, ended by its PID), the binary run with the
// test log and script, a window kept running for screenshots, and polling
// of the event log.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace veralin::wintest {

using veralin::testing::read_file;
using veralin::testing::RunResult;

inline constexpr const char* FONT_PATH =
    "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/100dpi/:unscaled,built-ins";

/// A private X server on a display of its own.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }

    /// Starts Xvfb; false when it is not installed or did not come up.
    bool start() {
        if (!veralin::testing::program_available("Xvfb")) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves
            // refuses a program starting at that moment.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", "-fp", FONT_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    const std::string& display() const { return display_; }
private:
    pid_t pid_ = -1;
    std::string display_;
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

/// The directory of the binary, where screenshots are kept for a look.
inline std::string screenshot_dir() {
    const std::string binary = VERALIN_BINARY;
    return binary.substr(0, binary.rfind('/') + 1);
}

}  // namespace veralin::wintest
