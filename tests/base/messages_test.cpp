// The message functions: prefixes, lengths and the out-of-memory end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "base/messages.h"

namespace veralin {
namespace {

// Each function puts its own prefix before the text and passes the rest through as given. The
// first text has no line end, so the second prefix follows it directly; the only line end in the
// result is the one the caller wrote.
TEST(Messages, ErrorsAndWarningsAddNoLineEnd) {
    ScopedCapture cap;
    error("Bad thing");
    warning("Odd thing\n");
    EXPECT_EQ(cap.text, "ERROR: Bad thingWARNING: Odd thing\n");
}

// The cut comes before the line end is added: 100 characters in give 70 and a line end, 71 in all.
TEST(Messages, InfoIsCutTo70Characters) {
    ScopedCapture cap;
    info("%s", std::string(100, 'x').c_str());
    EXPECT_EQ(cap.text, std::string(70, 'x') + "\n");
}

TEST(Messages, InfoAlsoGoesToTheLog) {
    ScopedCapture cap;
    std::FILE* log = std::tmpfile();
    set_info_log(log);
    info("%s", std::string(100, 'y').c_str());
    // The log is detached before it is closed below, so no later info() can write to a closed
    // stream.
    set_info_log(nullptr);
    std::rewind(log);
    // Longer than the 71 characters expected plus the terminator, so fgets can take the whole line
    // and an uncut one would show up as a mismatch.
    char buf[200] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, log), nullptr);
    EXPECT_EQ(std::string(buf), std::string(70, 'y') + "\n");
    std::fclose(log);
}

TEST(Messages, ReleasingAnAbsentBlockWarnsAndGoesOn) {
    ScopedCapture cap;
    EXPECT_EQ(ckfree(nullptr), nullptr);
    EXPECT_EQ(cap.text, "WARNING: Bad call to ckfree\n");
}

// The text gets a full stop and a line end, the question gets a question mark, and the reply is
// the capture's preset answer.
TEST(Messages, QuestionJoinsTextAndQuestion) {
    ScopedCapture cap;
    cap.answer = 'n';
    EXPECT_EQ(question("File exists", "Overwrite"), 'n');
    EXPECT_EQ(cap.text, "File exists.\nOverwrite?");
}

// Unlike question(), ask() adds no punctuation and no line end, so two calls in a row leave their
// texts joined.
TEST(Messages, AskShowsItsTextAsItStands) {
    ScopedCapture cap;
    cap.answer = 'n';
    EXPECT_EQ(ask("Replace existing sequences ?"), 'n');
    cap.answer = 'y';
    EXPECT_EQ(ask("Again ?"), 'y');
    EXPECT_EQ(cap.text, "Replace existing sequences ?Again ?");
}

// The size is volatile so that the compiler cannot judge the impossible allocation beforehand, and
// the write to p[0] keeps it in use. The empty pattern accepts any output; only the exit status
// counts here.
TEST(MessagesDeathTest, FailedNewIsFatalOutOfMemory) {
    EXPECT_EXIT(
        {
            install_out_of_memory_handler();
            volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
            char* p = new char[huge];
            p[0] = 1;
        },
        ::testing::ExitedWithCode(1), "");
}

// Shows fatal messages on standard error, where a death test can see them.
struct StderrFatalSink : CaptureSink {
    // This only writes and returns, so ending the process with status 1 is left to the code that
    // calls the sink. The view carries its own length, hence fwrite rather than a function that
    // needs a terminator.
    void fatal(std::string_view t) override {
        std::fwrite(t.data(), 1, t.size(), stderr);
        std::fflush(stderr);
    }
};

// Calls the handler directly instead of exhausting memory, so it needs no skip under the address
// sanitizer. With no handler installed the block would run to its end and the death test would
// fail.
TEST(MessagesDeathTest, InstalledNewHandlerIsTheFatalOutOfMemory) {
    EXPECT_EXIT(
        {
            StderrFatalSink sink;
            set_message_sink(&sink);
            install_out_of_memory_handler();
            std::new_handler handler = std::get_new_handler();
            if (handler) handler();
        },
        ::testing::ExitedWithCode(1), "^FATAL ERROR: Out of memory\n$");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

TEST(MessagesDeathTest, ExhaustedMemoryShowsTheFatalMessage) {
    if (address_sanitizer) GTEST_SKIP() << "the address sanitizer ends impossible allocations itself";
    // Round 0 goes through operator new and round 1 through ckalloc; both must end with the same
    // message and status.
    for (int how = 0; how < 2; ++how) {
        EXPECT_EXIT(
            {
                StderrFatalSink sink;
                set_message_sink(&sink);
                install_out_of_memory_handler();
                volatile std::size_t huge = static_cast<std::size_t>(1) << 62;
                if (how == 0) {
                    char* p = new char[huge];
                    p[0] = 1;
                } else {
                    ckalloc(huge);
                }
            },
            ::testing::ExitedWithCode(1), "^FATAL ERROR: Out of memory\n$");
    }
}

TEST(MessagesDeathTest, FatalEndsWithStatusOne) {
    EXPECT_EXIT(fatal("Out of memory\n"), ::testing::ExitedWithCode(1), "");
}

// Standard output sent to the file `path` from now on (in a death test's child).
void stdout_to(const std::string& path) {
    // Text already buffered must reach the old target before descriptor 1 is switched, or it would
    // land in the file.
    std::fflush(stdout);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 3 keeps a failed redirection apart from the 0 and 2 the burst tests use for their own
    // result.
    if (fd < 0 || ::dup2(fd, 1) < 0) std::_Exit(3);
    ::close(fd);
}

// A file that cannot be opened gives an empty string; binary mode keeps the bytes as written.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Texts for standard output wait for the outermost burst to end, and go out
// first when the sink is replaced, or a question, notice or fatal message
// comes; the bytes and their order stay those of no bursts at all.
TEST(MessagesDeathTest, BurstsHoldStandardOutputUntilTheyEnd) {
    const std::string path = ::testing::TempDir() + "/veralin-bursts.txt";
    EXPECT_EXIT(
        {
            stdout_to(path);
            auto shown = [&] {
                // Emptying stdio's own buffer first means that text still absent from the file is
                // held by the burst, not by stdio.
                std::fflush(stdout);
                return file_text(path);
            };
            bool ok = true;
            print("a");
            {
                MessageBurst burst;
                info("x");
                {
                    MessageBurst inner;
                    error("y");
                }
                ok = ok && shown() == "a";
                warning("z");
            }
            ok = ok && shown() == "ax\nERROR: yWARNING: z";
            {
                MessageBurst burst;
                info("q");
                ok = ok && question("Sure", "Really") == 'y' && shown() == "ax\nERROR: yWARNING: zq\nSure.\nReally?\n";
                info("c");
                {
                    ScopedCapture cap;
                    info("captured");
                    ok = ok && cap.text == "captured\n";
                }
                ok = ok && shown() == "ax\nERROR: yWARNING: zq\nSure.\nReally?\nc\n";
                notice("n");
            }
            ok = ok && shown() == "ax\nERROR: yWARNING: zq\nSure.\nReally?\nc\nn\n";
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

// A burst kept open by a long stream of lines (the finished items of a large
// pairwise stage) writes them out as it goes instead of holding them all;
// the bytes stay the same.
TEST(MessagesDeathTest, LongBurstsWriteOutAsTheyGo) {
    // Each line takes 40 or 41 bytes, so 5000 lines make over 200,000, more than three times the
    // 64 KiB that must be out before the burst ends. The part seen then must also be shorter than
    // the whole and an exact prefix of it, which shows that some text is still held and none is
    // out of order.
    const std::string path = ::testing::TempDir() + "/veralin-long-burst.txt";
    EXPECT_EXIT(
        {
            stdout_to(path);
            auto shown = [&] {
                std::fflush(stdout);
                return file_text(path);
            };
            std::string expected;
            bool ok = true;
            {
                MessageBurst burst;
                for (int k = 0; k < 5000; ++k) {
                    // At most 40 characters before the line end, so the cut at 70 never applies
                    // and the expected text can be built with the same format.
                    info("Sequences (%4d:%4d) Aligned. Score: %d", k, k + 1, k % 97);
                    expected += format_text("Sequences (%4d:%4d) Aligned. Score: %d\n", k, k + 1, k % 97);
                }
                const std::string part = shown();
                ok = ok && part.size() >= 64 * 1024 && part.size() < expected.size() &&
                     expected.compare(0, part.size(), part) == 0;
            }
            ok = ok && shown() == expected;
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

// The process ends while the burst is still open, and exiting runs no destructors of locals, so
// the held text can only appear if fatal() writes it out itself.
TEST(MessagesDeathTest, FatalShowsTheHeldTextsFirst) {
    const std::string path = ::testing::TempDir() + "/veralin-burst-fatal.txt";
    EXPECT_EXIT(
        {
            stdout_to(path);
            MessageBurst burst;
            info("held");
            fatal("Stop\n");
        },
        ::testing::ExitedWithCode(1), "");
    // Read in the parent once the child has ended, so whatever the child flushed on exit is
    // included.
    EXPECT_EQ(file_text(path), "held\nFATAL ERROR: Stop\n");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace veralin
