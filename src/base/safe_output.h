// Output files that never lose or corrupt what was there before.
//
// A SafeOutput writes into a new temporary file created exclusively in the
// target's directory (".<name>.XXXXXX") and renames it over the final name
// only in commit(), after everything was written, flushed, synced and closed
// without error.  Until then the earlier file of that name is untouched; a
// run that stops, fails to write or is interrupted leaves it as it was and
// leaves no temporary file behind:
//   - discard() and the destructor remove the temporary file;
//   - SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every pending temporary file
//     and then end the process by the same signal; SIGXFSZ is ignored, so a
//     write beyond the file-size limit fails and commit() reports it;
//   - the fatal message calls remove_pending_outputs() before the process ends.
//
// Targets:
//   - a name that is a symbolic link keeps the link: its final target is
//     replaced (the temporary file lives in the target's directory);
//   - a name that exists and is not a regular file (a device, a FIFO, a
//     socket, /dev/stdout or anything under /proc) is opened and written in
//     place: never truncated, renamed over or removed (when it is the file
//     standard output or error was redirected to, it is written at their
//     position); a directory fails;
//   - a new file gets the permissions a plain create would (0666 less the
//     umask); a replaced file keeps its permission bits (and, when run as
//     root, its owner); a file that may not be written fails as a plain open
//     would (EACCES).
//
// The class reports nothing itself: open() and commit() return false with
// errno telling why, and the caller gives its own message.
//
// Usage:
//     SafeOutput out;
//     if (!out.open(name)) { error("Cannot open output file [%s]", name.c_str()); return false; }
//     std::fprintf(out.get(), "...");            // any stdio writes
//     if (!out.commit()) { error("Cannot write output file [%s]", name.c_str()); return false; }
// Returning early without commit() (or calling discard()) keeps the earlier
// file.  Several outputs of one operation are committed one after the other
// once all of them are complete.
//
// Start-up (program entry, before anything else): protect_standard_streams()
// and install_output_signal_handlers().
#pragma once

#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

namespace veralin {

class SafeOutput {
public:
    SafeOutput() = default;
    ~SafeOutput() { discard(); }
    SafeOutput(SafeOutput&& other) noexcept;
    SafeOutput& operator=(SafeOutput&& other) noexcept;
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    /// Opens `name` for writing (a temporary file, or the target in place
    /// when it is not a regular file).  False with errno set when it cannot
    /// be opened; an output already open is discarded first.
    bool open(const std::string& name);

    /// The stream to write to; null when not open.
    std::FILE* get() const { return file_; }
    /// The name given to open().
    const std::string& name() const { return name_; }
    bool is_open() const { return file_ != nullptr; }
    explicit operator bool() const { return is_open(); }
    /// True when the target is written in place (not a regular file).
    bool in_place() const { return in_place_; }

    /// Hands what was written so far to the file; false with errno set when
    /// a write failed.  The output stays open and pending.
    bool flush();
    /// Where what was written and flushed can be read back before commit():
    /// the temporary file, or the target itself when written in place.
    std::string written_path() const { return temp_ ? std::string(temp_.get()) : target_; }

    /// Flushes, syncs and closes the file and renames it over the final
    /// name.  False with errno set when anything failed (or nothing was
    /// open); the temporary file is then removed and the earlier file stays.
    bool commit();

    /// Closes and removes the temporary file; the earlier file stays.  An
    /// in-place target is only closed.  Nothing when not open.
    void discard() noexcept;

private:
    std::string name_;     // as given
    std::string target_;   // the file finally replaced (symbolic links followed)
    std::unique_ptr<char[]> temp_;  // the temporary file's path (stable for the signal handler)
    std::FILE* file_ = nullptr;
    int slot_ = -1;
    bool in_place_ = false;
};

/// Removes every temporary file of outputs not yet committed.  Safe to call
/// from a signal handler; the outputs themselves are left to their owners.
void remove_pending_outputs() noexcept;

/// Opens standard input, output and error on /dev/null when they are closed,
/// so that no file the program opens later takes their place.
void protect_standard_streams() noexcept;

/// Installs the handlers described above for SIGINT, SIGTERM, SIGHUP and
/// SIGPIPE (a signal the parent left ignored stays ignored) and ignores
/// SIGXFSZ.  Reads the umask.  Call once, early, before any thread starts.
void install_output_signal_handlers() noexcept;

/// Blocks the signals above in the calling thread while it lives (threads
/// started meanwhile inherit the block, so the handlers run on the thread
/// that started them).
class ScopedSignalBlock {
public:
    ScopedSignalBlock() noexcept;
    ~ScopedSignalBlock();
    ScopedSignalBlock(const ScopedSignalBlock&) = delete;
    ScopedSignalBlock& operator=(const ScopedSignalBlock&) = delete;
private:
    sigset_t saved_;  // the previous signal mask
};

}  // namespace veralin
