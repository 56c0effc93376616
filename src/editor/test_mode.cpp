// The editor's test mode: see test_mode.h.
#include "editor/test_mode.h"

#include <cstdlib>
#include <fstream>

namespace veralin {

namespace {

// Strips blanks and tabs from both ends, but '\r' only from the back, so a script saved with
// "\r\n" line ends parses like any other. The result is a view into the caller's text and must not
// outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "<word> <rest>": the first word and the rest with its leading spaces removed.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
    // Trimming first means the split never yields an empty word unless the whole text is blank.
    // "rows  profile1 1 3" gives "rows" and "profile1 1 3", and the rest can be split again the
    // same way.
    s = trim(s);
    std::size_t sp = s.find_first_of(" \t");
    if (sp == std::string_view::npos) return {s, {}};
    return {s.substr(0, sp), trim(s.substr(sp + 1))};
}

// "<label>=<value>": the label trimmed, the value as written (trimmed).
bool split_label(std::string_view s, std::string& label, std::string& value) {
    // The split is at the first '=', so a value may hold further ones: "Name:=a=b" gives the label
    // "Name:" and the value "a=b". An empty value is accepted, an empty label is not.
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    label = std::string(trim(s.substr(0, eq)));
    value = std::string(trim(s.substr(eq + 1)));
    return !label.empty();
}

bool parse_int(std::string_view s, int& out) {
    // Nine digits at most keep the sum below 999999999 + 1, which fits a 32-bit int, so the loop
    // needs no overflow check. Signs and blanks are refused, and `out` is untouched on failure.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

TestLog::~TestLog() {
    if (file_) std::fclose(file_);
}

bool TestLog::open(const std::string& path) {
    // A second call closes the earlier file first; if the new one cannot be opened, file_ ends up
    // null and line() does nothing.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

std::string escape_log_text(std::string_view text) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    // Trailing newlines are gone by now, so only inner ones are escaped: a text of "a", newline,
    // "b", newline is logged as a\nb on a single line.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void TestLog::line(std::string_view kind, std::string_view text) {
    if (!file_) return;
    std::string l(kind);
    // An event without text is written as its kind alone, with no trailing space.
    if (!text.empty()) {
        l += ' ';
        l += escape_log_text(text);
    }
    l += '\n';
    std::fwrite(l.data(), 1, l.size(), file_);
    // Flushed for each event, so the log is complete up to the last event even when the process
    // ends abruptly.
    std::fflush(file_);
}

// The result starts as Kind::invalid, and a branch sets another kind only once all its parts have
// parsed. Target, value or numbers may therefore be partly filled in an invalid line; the kind has
// to be checked before they are used.
ScriptLine parse_script_line(std::string_view raw) {
    ScriptLine out;
    out.text = std::string(trim(raw));
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') {
        out.kind = ScriptLine::Kind::blank;
        return out;
    }
    auto [word, rest] = split_word(line);
    using K = ScriptLine::Kind;
    if (word == "menu" && !rest.empty()) {
        out.kind = K::menu;
        out.target = std::string(rest);
    } else if (word == "control" || word == "field" || word == "choose") {
        if (split_label(rest, out.target, out.value))
            out.kind = word == "control" ? K::control : word == "field" ? K::field : K::choose;
    } else if (word == "press" && !rest.empty()) {
        out.kind = K::press;
        out.target = std::string(rest);
    } else if (word == "answer") {
        if (rest == "yes" || rest == "no") {
            out.kind = K::answer;
            out.value = std::string(rest);
        }
    } else if (word == "file" && !rest.empty()) {
        out.kind = K::file;
        // The word "cancel" is reserved for the dismissed dialog; a file of that name has to be
        // given with a path, such as "./cancel".
        if (rest == "cancel") out.cancel = true;
        else out.value = std::string(rest);
    } else if (word == "select") {
        // The line is peeled word by word: "select rows multiple 1 3" leaves "rows", then
        // "multiple", then "1 3".
        auto [what, more] = split_word(rest);
        auto [display, numbers] = split_word(more);
        if ((what == "rows" || what == "columns") && display_from_name(display) >= 0) {
            out.target = std::string(display);
            if (numbers == "none") {
                out.none = true;
                out.kind = what == "rows" ? K::select_rows : K::select_columns;
            } else {
                // `b` is all that follows the first number, so a surplus word makes it fail: "1 3
                // 5" gives b = "3 5", which parse_int refuses. Numbers start at 1, and their order
                // is not checked here.
                auto [a, b] = split_word(numbers);
                if (parse_int(a, out.first) && parse_int(b, out.last) && out.first >= 1 && out.last >= 1)
                    out.kind = what == "rows" ? K::select_rows : K::select_columns;
            }
        }
    } else if (word == "scroll") {
        auto [display, more] = split_word(rest);
        auto [part, value] = split_word(more);
        // Unlike a selection, a scroll value may be 0.
        if (display_from_name(display) >= 0 && (part == "names" || part == "sequence" || part == "rows") &&
            parse_int(value, out.first)) {
            out.kind = K::scroll;
            out.target = std::string(display);
            out.part = std::string(part);
        }
    }
    return out;
}

std::vector<std::string> read_script(const std::string& path, bool& ok) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    ok = static_cast<bool>(in);
    std::string l;
    while (ok && std::getline(in, l)) lines.push_back(l);
    return lines;
}

int display_from_name(std::string_view name) {
    if (name == "multiple") return 0;
    if (name == "profile1") return 1;
    if (name == "profile2") return 2;
    return -1;
}

// Not a strict inverse of display_from_name: an id other than 1 and 2, including its -1, gives
// "multiple".
const char* display_name(int id) {
    switch (id) {
        case 1: return "profile1";
        case 2: return "profile2";
        default: return "multiple";
    }
}

// An unset or empty variable leaves its half of the test mode off. Either file failing to open
// returns false, the log as well as the script.
bool TestMode::start_from_environment() {
    if (const char* log_path = std::getenv("VERALIN_TEST_LOG"); log_path && *log_path) {
        if (!log.open(log_path)) {
            std::fprintf(stderr, "Cannot open the test log %s\n", log_path);
            return false;
        }
    }
    if (const char* script_path = std::getenv("VERALIN_TEST_SCRIPT"); script_path && *script_path) {
        bool ok = false;
        script = read_script(script_path, ok);
        if (!ok) {
            std::fprintf(stderr, "Cannot read the test script %s\n", script_path);
            return false;
        }
        // Set only after the script has been read, because file dialogs then take their answers
        // from the queue instead of the user.
        scripted = true;
    }
    return true;
}

void TestMode::script_error() {
    log.line("script-error", current_line);
    // _Exit runs no destructors or exit handlers and need not flush, so every open output stream
    // is flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(SCRIPT_ERROR_STATUS);
}

}  // namespace veralin
