// Messages, prompts and checked memory: see messages.h.
#include "base/messages.h"

#include "base/safe_output.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <new>

namespace veralin {

namespace {

StdoutSink stdout_sink;

// The installed sink and the info log.  Messages may be sent from worker
// threads, so every hand-over to the sink is serialised.
struct MessageRouting {
    MessageSink* sink = &stdout_sink;
    std::FILE* log = nullptr;
    std::recursive_mutex lock;
    int bursts = 0;     // open MessageBursts
    std::string held;   // standard output's texts of the open bursts
};

MessageRouting& routing() {
    static MessageRouting r;
    return r;
}

// Most text an open burst holds: more goes out at once, in pieces of this
// size.  A burst that a stream of finished work keeps open (a large pairwise
// stage) would otherwise hold the whole stage's lines.
constexpr std::size_t HELD_MOST = 64 * 1024;

// Writes out the texts held for standard output (under the routing lock).
void settle(MessageRouting& r) {
    if (r.held.empty()) return;
    std::fwrite(r.held.data(), 1, r.held.size(), stdout);
    r.held.clear();
}

thread_local DeferredMessages* deferred = nullptr;

// Hands one formatted message to the sink (and an information line to the
// info log), or keeps it when this thread's messages are deferred.
void deliver(DeferredMessages::Kind kind, std::string_view text) {
    if (deferred) {
        deferred->add(kind, text);
        return;
    }
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    if (r.bursts > 0 && r.sink == &stdout_sink) {
        // What StdoutSink would write, held until the burst ends.
        r.held += text;
        if (kind == DeferredMessages::Kind::info) {
            r.held += '\n';
            if (r.log) {
                std::fwrite(text.data(), 1, text.size(), r.log);
                std::fputc('\n', r.log);
            }
        }
        if (r.held.size() >= HELD_MOST) settle(r);
        return;
    }
    switch (kind) {
    case DeferredMessages::Kind::error: r.sink->error(text); break;
    case DeferredMessages::Kind::warning: r.sink->warning(text); break;
    case DeferredMessages::Kind::print: r.sink->print(text); break;
    case DeferredMessages::Kind::info:
        r.sink->info(text);
        if (r.log) {
            std::fwrite(text.data(), 1, text.size(), r.log);
            std::fputc('\n', r.log);
        }
        break;
    }
}

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(n);
    return out;
}

// The formatted text of a message is at most 1000 characters; each kind then
// keeps its own number of characters after the prefix.
std::string limited(std::string text, std::size_t keep) {
    if (text.size() > 1000) text.resize(1000);
    if (text.size() > keep) text.resize(keep);
    return text;
}

}  // namespace

void StdoutSink::fatal(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
void StdoutSink::error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void StdoutSink::warning(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void StdoutSink::info(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}
void StdoutSink::print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
char StdoutSink::question(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 'y';
}

void CaptureSink::fatal(std::string_view t) {
    text += t;
    // The process ends right after; make sure a death test sees the text.
    std::fwrite(t.data(), 1, t.size(), stdout);
    std::fflush(stdout);
}

MessageSink* set_message_sink(MessageSink* sink) {
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    MessageSink* previous = r.sink;
    settle(r);
    r.sink = sink ? sink : &stdout_sink;
    return previous;
}

void set_info_log(std::FILE* log) {
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    r.log = log;
}

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vformat(format, args);
    va_end(args);
    return s;
}

void fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = "FATAL ERROR: " + limited(vformat(format, args), 680);
    va_end(args);
    {
        auto& r = routing();
        std::lock_guard<std::recursive_mutex> g(r.lock);
        settle(r);
        r.sink->fatal(text);
    }
    std::fflush(stdout);
    remove_pending_outputs();  // no half-written output stays behind
    std::_Exit(1);
}

void error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = "ERROR: " + limited(vformat(format, args), 690);
    va_end(args);
    deliver(DeferredMessages::Kind::error, text);
}

void warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = "WARNING: " + limited(vformat(format, args), 690);
    va_end(args);
    deliver(DeferredMessages::Kind::warning, text);
}

void info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = limited(vformat(format, args), 70);
    va_end(args);
    deliver(DeferredMessages::Kind::info, text);
}

void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    deliver(DeferredMessages::Kind::print, text);
}

MessageBurst::MessageBurst() {
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    ++r.bursts;
}

MessageBurst::~MessageBurst() {
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    if (--r.bursts == 0) settle(r);
}

void DeferredMessages::add(Kind kind, std::string_view text) {
    const std::size_t size = text.size();
    const std::size_t at = kept_.size();
    kept_.resize(at + 1 + sizeof size + size);
    kept_[at] = static_cast<char>(kind);
    std::memcpy(kept_.data() + at + 1, &size, sizeof size);
    std::memcpy(kept_.data() + at + 1 + sizeof size, text.data(), size);
}

void DeferredMessages::emit() {
    // Taken out first: a message shown here may be kept in another list.
    std::vector<char> kept = std::move(kept_);
    kept_.clear();
    for (std::size_t at = 0; at < kept.size();) {
        const Kind kind = static_cast<Kind>(kept[at]);
        std::size_t size = 0;
        std::memcpy(&size, kept.data() + at + 1, sizeof size);
        deliver(kind, std::string_view(kept.data() + at + 1 + sizeof size, size));
        at += 1 + sizeof size + size;
    }
}

DeferredMessages* defer_messages(DeferredMessages* messages) {
    DeferredMessages* previous = deferred;
    deferred = messages;
    return previous;
}

char question(const char* text, const char* question_text) {
    std::string t = std::string(text) + ".\n" + question_text + "?";
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    settle(r);
    return r.sink->question(t);
}

char ask(const char* text) {
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    settle(r);
    return r.sink->question(text);
}

void notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    auto& r = routing();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    settle(r);
    r.sink->notice(text);
}

namespace {
// The fatal "Out of memory" without allocating anything on the way: the text
// is fixed and the sink takes a view of it.  A failed `new` lands here too,
// so nothing in this path may call `new` again.
[[noreturn]] void out_of_memory() {
    std::set_new_handler(nullptr);
    static constexpr std::string_view text = "FATAL ERROR: Out of memory\n";
    {
        auto& r = routing();
        std::lock_guard<std::recursive_mutex> g(r.lock);
        settle(r);
        r.sink->fatal(text);
    }
    std::fflush(stdout);
    remove_pending_outputs();  // no half-written output stays behind
    std::_Exit(1);
}
}  // namespace

void* ckalloc(std::size_t size) {
    void* p = std::calloc(size ? size : 1, 1);
    if (!p) out_of_memory();
    return p;
}

void* ckrealloc(void* block, std::size_t size) {
    if (!block) fatal("Bad call to ckrealloc\n");
    void* p = std::realloc(block, size ? size : 1);
    if (!p) out_of_memory();
    return p;
}

void* ckfree(void* block) {
    if (!block) {
        warning("Bad call to ckfree\n");
        return nullptr;
    }
    std::free(block);
    return nullptr;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

void remove_trailing_space(std::string& text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
}

void replace_name_punctuation(std::string& text) {
    for (char& c : text)
        if (c == ' ' || c == ';' || c == ',' || c == '(' || c == ')' || c == ':') c = '_';
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool first_word_is(std::string_view text, std::string_view word) {
    std::size_t end = 0;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(0, end) == word;
}

bool is_no_content_line(std::string_view line) {
    for (char c : line) {
        if (c == '\n') break;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || std::isspace(static_cast<unsigned char>(c)) ||
              c == '*' || c == ':' || c == '.'))
            return false;
    }
    return true;
}

}  // namespace veralin
