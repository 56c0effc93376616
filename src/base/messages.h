// Messages, prompts and checked memory.
//
// Every part of the program reports through the five message functions below.
// They format the text, apply the prefix and length limit of their kind and
// hand it to the one installed MessageSink: standard output in batch mode, the
// editor window in interactive mode, a capture buffer in tests.
//
// Contents: MessageSink and its stdout and capture forms; fatal, error,
// warning, info, question, ask, notice, print; the checked memory helpers;
// the string
// helpers shared by the readers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace veralin {

/// Where formatted messages go.  Texts arrive with their prefix already applied
/// and cut to length; a sink only shows them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    /// A fatal message; the process ends with status 1 right after.
    virtual void fatal(std::string_view text) = 0;
    /// An error ("ERROR: ..."), shown as it is: no line end added.
    virtual void error(std::string_view text) = 0;
    /// A warning ("WARNING: ..."), shown as it is.
    virtual void warning(std::string_view text) = 0;
    /// An information line (already cut to 70 characters), without its "\n".
    virtual void info(std::string_view text) = 0;
    /// Text written directly, exactly as given (the front end's own lines).
    virtual void print(std::string_view text) = 0;
    /// A Yes/No question; returns 'y' or 'n'.
    virtual char question(std::string_view text) = 0;
    /// An information box of the editor (a message box with an OK button,
    /// the text as it stands, no prefix).  Sinks without boxes write the
    /// text and a line end as printed text.
    virtual void notice(std::string_view text) {
        print(text);
        print("\n");
    }
};

/// Batch mode: everything on standard output.  Questions are answered 'y'.
class StdoutSink : public MessageSink {
public:
    void fatal(std::string_view text) override;
    void error(std::string_view text) override;
    void warning(std::string_view text) override;
    void info(std::string_view text) override;
    void print(std::string_view text) override;
    char question(std::string_view text) override;
};

/// Tests: collects everything, in order, into one string exactly as standard
/// output would have shown it.  Questions get `answer`.
class CaptureSink : public MessageSink {
public:
    std::string text;
    char answer = 'y';
    void fatal(std::string_view t) override;
    void error(std::string_view t) override { text += t; }
    void warning(std::string_view t) override { text += t; }
    void info(std::string_view t) override { text += t; text += '\n'; }
    void print(std::string_view t) override { text += t; }
    char question(std::string_view t) override { text += t; return answer; }
};

/// Swallows every message (benchmarks, fuzzers).  Questions get 'y'.
class SilentSink : public MessageSink {
public:
    void fatal(std::string_view) override {}
    void error(std::string_view) override {}
    void warning(std::string_view) override {}
    void info(std::string_view) override {}
    void print(std::string_view) override {}
    char question(std::string_view) override { return 'y'; }
};

/// Installs `sink` (not owned) and returns the previous one.  nullptr restores
/// the standard output sink.
MessageSink* set_message_sink(MessageSink* sink);

/// While a test object lives, messages are captured into it.
class ScopedCapture : public CaptureSink {
public:
    ScopedCapture() : previous_(set_message_sink(this)) {}
    ~ScopedCapture() override { set_message_sink(previous_); }
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;
private:
    MessageSink* previous_;
};

/// Also write every information line (and "\n") to `log`; nullptr stops it.
void set_info_log(std::FILE* log);

/// The messages of one work item run on a worker thread, kept in the order
/// they were made until the thread that started the work shows them (see
/// parallel_for).  Worker threads never reach the sink themselves, so in the
/// editor every message is shown from the toolkit's thread.
class DeferredMessages {
public:
    enum class Kind { error, warning, info, print };
    /// Keeps a formatted text (prefix applied, cut to length).
    void add(Kind kind, std::string_view text);
    /// Shows every kept message through the installed sink (and the info
    /// log), in order, and forgets them.
    void emit();
    /// The room the kept messages take.
    std::size_t bytes() const { return kept_.size(); }
private:
    // Each message as its kind (one byte), its length (std::size_t) and its
    // text, one after the other: one block however many messages there are.
    std::vector<char> kept_;
};

/// Messages shown in quick succession from one thread, such as the kept
/// messages of a parallel loop's finished items.  While a burst is open,
/// texts bound for standard output are held and written in one piece when
/// the outermost burst ends (before anything else reaches the sink), or
/// whenever 64 KiB are held: on a terminal every line would otherwise be a
/// write of its own, and the pair lines of a large run cost more than
/// computing them.  Other sinks see the messages as they come.
class MessageBurst {
public:
    MessageBurst();
    ~MessageBurst();
    MessageBurst(const MessageBurst&) = delete;
    MessageBurst& operator=(const MessageBurst&) = delete;
};

/// From now on the calling thread's error, warning, info and print texts are
/// kept in `messages` instead of being shown (nullptr: shown again).  Fatal
/// messages and questions are never kept.  Returns the previous setting.
DeferredMessages* defer_messages(DeferredMessages* messages);

#if defined(__GNUC__)
#define VERALIN_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VERALIN_PRINTF(f, a)
#endif

/// "FATAL ERROR: " + text (680 characters kept); ends the process with status 1.
[[noreturn]] void fatal(const char* format, ...) VERALIN_PRINTF(1, 2);
/// "ERROR: " + text (690 kept), no line end added.
void error(const char* format, ...) VERALIN_PRINTF(1, 2);
/// "WARNING: " + text (690 kept), no line end added.
void warning(const char* format, ...) VERALIN_PRINTF(1, 2);
/// An information line, cut to 70 characters; "\n" is added.
void info(const char* format, ...) VERALIN_PRINTF(1, 2);
/// Text written directly to the output (standard output in batch mode).
void print(const char* format, ...) VERALIN_PRINTF(1, 2);
/// Asks `text` + ".\n" + `question` + "?"; returns 'y' or 'n'.
char question(const char* text, const char* question_text);
/// Asks `text` exactly as it stands (the editor's own Yes/No questions, such
/// as "Replace existing sequences ?"); returns 'y' or 'n'.
char ask(const char* text);
/// An information box (editor commands' "Select ... first" texts): the
/// text as given, no prefix, not cut.
void notice(const char* format, ...) VERALIN_PRINTF(1, 2);

/// Formats like printf into a std::string of any length.
std::string format_text(const char* format, ...) VERALIN_PRINTF(1, 2);

// Checked memory.  Most of the program uses standard containers; a failed
// `new` anywhere reaches the same fatal "Out of memory\n" through the handler
// that install_out_of_memory_handler sets.

/// Zero-filled block of `size` bytes; fatal "Out of memory\n" when none.
void* ckalloc(std::size_t size);
/// Resizes keeping the contents; fatal on an absent block or no memory.
void* ckrealloc(void* block, std::size_t size);
/// Frees the block and returns nullptr; an absent block is a warning only.
void* ckfree(void* block);
/// Makes a failed `new` end the process with "Out of memory\n".
void install_out_of_memory_handler();

// String helpers shared by the readers.

/// Removes trailing white space.
void remove_trailing_space(std::string& text);
/// Replaces each ' ', ';', ',', '(', ')' and ':' by '_'.
void replace_name_punctuation(std::string& text);
/// The first characters of `text` equal `prefix`.
bool starts_with(std::string_view text, std::string_view prefix);
/// The characters of `text` before its first white space equal `word`.
bool first_word_is(std::string_view text, std::string_view word);
/// Every character before the line end is a digit, white space, '*', ':' or '.'.
bool is_no_content_line(std::string_view line);

}  // namespace veralin
