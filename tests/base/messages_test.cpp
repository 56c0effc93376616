// The message functions: prefixes, lengths and the out-of-memory end.
#include <gtest/gtest.h>

#include <new>

#include "base/messages.h"

namespace veralin {
namespace {

TEST(Messages, ErrorsAndWarningsAddNoLineEnd) {
    ScopedCapture cap;
    error("Bad thing");
    warning("Odd thing\n");
    EXPECT_EQ(cap.text, "ERROR: Bad thingWARNING: Odd thing\n");
}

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
    set_info_log(nullptr);
    std::rewind(log);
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

TEST(Messages, QuestionJoinsTextAndQuestion) {
    ScopedCapture cap;
    cap.answer = 'n';
    EXPECT_EQ(question("File exists", "Overwrite"), 'n');
    EXPECT_EQ(cap.text, "File exists.\nOverwrite?");
}

TEST(Messages, AskShowsItsTextAsItStands) {
    ScopedCapture cap;
    cap.answer = 'n';
    EXPECT_EQ(ask("Replace existing sequences ?"), 'n');
    cap.answer = 'y';
    EXPECT_EQ(ask("Again ?"), 'y');
    EXPECT_EQ(cap.text, "Replace existing sequences ?Again ?");
}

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
    void fatal(std::string_view t) override {
        std::fwrite(t.data(), 1, t.size(), stderr);
        std::fflush(stderr);
    }
};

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

}  // namespace
}  // namespace veralin
