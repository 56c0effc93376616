// The editor's test mode: a log of every user-visible event and a script of
// user actions run from the event loop.  Both cost nothing when their
// environment variables are unset.
//
// VERALIN_TEST_LOG=<file>: one line appended per event ("menu File/Quit",
// "status <text>", "error <text>", "question <text> -> yes", "mode profile",
// "select rows multiple 1 3", "dialog-open <title>", "script-done", ...);
// every newline inside a text is written as the two characters "\n".
//
// VERALIN_TEST_SCRIPT=<file>: lines such as "menu Edit/Cut Sequences",
// "control Font Size:=12", "answer yes", "file cancel", "field <label>=<text>",
// "choose <label>=<item>", "press <label>", "select rows profile1 1 3",
// "scroll multiple rows 4".  Questions and file dialogs take their answers from
// the queues that "answer" and "file" lines fill.  A line that cannot be
// carried out is logged as "script-error <line>" and the program exits with
// status 3.
//
// Contents: TestLog, ScriptLine and parse_script_line, read_script, TestMode.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veralin {

/// Exit status of a script that met a line it could not carry out.
constexpr int SCRIPT_ERROR_STATUS = 3;

/// The event log; inactive (every call does nothing) without a file.
class TestLog {
public:
    TestLog() = default;
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;
    /// Opens `path` for appending; false (and inactive) when it cannot.
    bool open(const std::string& path);
    bool active() const { return file_ != nullptr; }
    /// Appends `kind`, a space and `text` (newlines as "\n") as one line, flushed.
    void line(std::string_view kind, std::string_view text);
private:
    std::FILE* file_ = nullptr;
};

/// `text` with every newline written as the two characters "\n" and
/// trailing newlines dropped.
std::string escape_log_text(std::string_view text);

/// One parsed script line.
struct ScriptLine {
    enum class Kind {
        menu,            ///< target: "Menu/Item"
        control,         ///< target: the control's label, value: the item
        answer,          ///< value: "yes" or "no"
        file,            ///< value: a path, or empty with `cancel` for "file cancel"
        field,           ///< target: label, value: text
        choose,          ///< target: label, value: item
        press,           ///< target: label
        select_rows,     ///< target: display name; first, last (1-based) or none
        select_columns,  ///< the same for a column range
        scroll,          ///< target: display name; part: names|sequence|rows; first: value
        blank,           ///< an empty line or a comment ('#'), skipped
        invalid,         ///< a line no kind accepts
    };
    Kind kind = Kind::invalid;
    std::string target;
    std::string value;
    std::string part;
    int first = 0, last = 0;
    bool none = false;     ///< select ... none
    bool cancel = false;   ///< file cancel
    std::string text;      ///< the line as written (for script-error)
};

/// Parses one line.  A label ends at the first '=' and is compared with
/// leading and trailing spaces removed.
ScriptLine parse_script_line(std::string_view line);

/// The lines of `path`; empty with `ok` false when it cannot be read.
std::vector<std::string> read_script(const std::string& path, bool& ok);

/// The display id (0, 1, 2) of "multiple", "profile1", "profile2", or -1.
int display_from_name(std::string_view name);
/// "multiple", "profile1" or "profile2".
const char* display_name(int id);

/// The test mode of one editor run: the log, the script and its answer queues.
struct TestMode {
    TestLog log;
    bool scripted = false;                       ///< a script is given: boxes are not shown
    std::vector<std::string> script;             ///< its lines
    std::deque<bool> answers;                    ///< queued "answer" lines
    std::deque<std::optional<std::string>> files;  ///< queued "file" lines (nullopt: cancel)
    std::string current_line;                    ///< the script line being carried out

    /// Reads VERALIN_TEST_LOG and VERALIN_TEST_SCRIPT.  A script that cannot
    /// be read is reported on standard error and makes this return false.
    bool start_from_environment();
    /// Logs "script-error <current line>" and ends the process with status 3.
    [[noreturn]] void script_error();
};

}  // namespace veralin
