// SafeOutput: the earlier file stays until commit, whatever happens before;
// links, devices, FIFOs and directories are treated as their kind needs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/safe_output.h"
#include "support/test_support.h"

namespace veralin {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Names in `dir` other than the ones given: temporary files left behind.
std::vector<std::string> stray_entries(const std::string& dir, const std::vector<std::string>& known) {
    std::vector<std::string> stray;
    // The iterator leaves out "." and "..", so with the expected names listed in `known` an empty
    // result means that the directory holds nothing else.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (std::find(known.begin(), known.end(), n) == known.end()) stray.push_back(n);
    }
    return stray;
}

// Follows links, since it uses stat, and masks off the file type to leave the permission bits with
// set-id and sticky. A path that cannot be examined gives 0, which a caller cannot tell from a
// file with no permissions.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t umask_now() {
    // The umask can be read only by setting it, so a passing value goes in and the old one is put
    // back at once. Between the two calls the whole process runs with 022.
    mode_t m = umask(022);
    umask(m);
    return m;
}

TEST(SafeOutput, EarlierFileStaysUntilCommitAndIsThenReplacedWhole) {
    // How the write ends, and what the name must hold afterwards.
    struct Case {
        const char* what;
        std::function<void(SafeOutput&)> finish;
        bool replaced;
    };
    // The third case does nothing on purpose: the destructor at the end of the inner block is then
    // what ends the write. The fourth calls the global clean-up while `out` is still open, so the
    // destructor runs after its file has been dealt with.
    const Case cases[] = {
        {"commit", [](SafeOutput& o) { EXPECT_TRUE(o.commit()); }, true},
        {"discard", [](SafeOutput& o) { o.discard(); }, false},
        {"destroyed unfinished", [](SafeOutput&) {}, false},
        {"pending files removed", [](SafeOutput&) { remove_pending_outputs(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string name = dir.file("out.aln");
        write_file(name, "last week\n");
        // 0640 differs from the 0644 that a create under the common umask 022 would give, so the
        // later mode check can tell kept permissions from fresh ones.
        chmod(name.c_str(), 0640);
        {
            // The block ends before the final checks, so they see the directory after the
            // destructor has run, whichever way the write was finished.
            SafeOutput out;
            ASSERT_TRUE(out.open(name));
            std::fputs("new text\n", out.get());
            // Without the flush the text could still sit in the stdio buffer, and the next check
            // would pass even if the output went straight to the named file.
            std::fflush(out.get());
            EXPECT_EQ(read_file(name), "last week\n");  // nothing visible yet
            // The one extra entry is the temporary file, which has to lie in the same directory as
            // the file it will replace.
            EXPECT_EQ(stray_entries(dir.path(), {"out.aln"}).size(), 1u);
            c.finish(out);
        }
        EXPECT_EQ(read_file(name), c.replaced ? "new text\n" : "last week\n");
        EXPECT_EQ(mode_of(name), 0640u);  // a replaced file keeps its permissions
        EXPECT_TRUE(stray_entries(dir.path(), {"out.aln"}).empty());
    }
}

TEST(SafeOutput, NewFileFollowsTheUmask) {
    TempDir dir;
    // The old umask is put back before the assertion on `opened`, because a failed ASSERT returns
    // from the test and would leave 027 set for the tests after it.
    const mode_t old = umask(027);
    SafeOutput out;
    bool opened = out.open(dir.file("new.dnd"));
    umask(old);
    ASSERT_TRUE(opened);
    std::fputs("(a,b);\n", out.get());
    ASSERT_TRUE(out.commit());
    // The umask was read once by the module; either way the file is no
    // wider than a plain create would make it and not the 0600 of a
    // temporary file.
    mode_t m = mode_of(dir.file("new.dnd"));
    // With 027 the first accepted mode is 0666 & ~027 = 0640. The second uses the umask in force
    // now, so 022 would give 0644.
    EXPECT_TRUE(m == (0666u & ~027u) || m == (0666u & ~umask_now())) << std::oct << m;
    EXPECT_EQ(read_file(dir.file("new.dnd")), "(a,b);\n");
}

TEST(SafeOutput, SymbolicLinksKeepTheLinkAndReplaceTheTarget) {
    struct Case {
        const char* what;
        bool target_exists;
        bool relative_link;
    };
    // In the dangling case the directory "real" exists but the file does not, so the commit has to
    // create the target through the link.
    const Case cases[] = {{"absolute link", true, false}, {"relative link", true, true}, {"dangling link", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.file("real"));
        const std::string target = dir.file("real/results.aln");
        if (c.target_exists) write_file(target, "earlier\n");
        const std::string link = dir.file("link.aln");
        // A relative link is resolved from the directory that holds the link, not from the working
        // directory, so "real/results.aln" beside link.aln names the same file as `target`.
        std::filesystem::create_symlink(c.relative_link ? "real/results.aln" : target, link);
        SafeOutput out;
        ASSERT_TRUE(out.open(link));
        std::fputs("replaced\n", out.get());
        ASSERT_TRUE(out.commit());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(read_file(target), "replaced\n");
        // Both directories are searched, since a temporary file could be left beside the link or
        // beside its target.
        EXPECT_TRUE(stray_entries(dir.path(), {"real", "link.aln"}).empty());
        EXPECT_TRUE(stray_entries(dir.file("real"), {"results.aln"}).empty());
    }
}

TEST(SafeOutput, DevicesAndFifosAreWrittenInPlaceAndNeverRemoved) {
    TempDir dir;
    const std::string null_node = dir.file("null");
    // Making a device node needs privilege, so this first attempt decides whether the test can
    // run; the later node is then asserted, not skipped.
    if (mknod(null_node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (not root?)";
    const std::string full_node = dir.file("full");
    ASSERT_EQ(mknod(full_node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // O_NONBLOCK lets the read end open although no writer exists yet. Holding it open lets the
    // writers open without waiting, spares them SIGPIPE, and keeps the bytes of the first writer
    // in the pipe after it closes.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        std::string name;
        bool commit;
        bool commit_ok;
    };
    const Case cases[] = {
        {null_node, true, true},   {null_node, false, false},
        {full_node, true, false},  // a full device: the write fails, the node stays
        {fifo, true, true},        {fifo, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.commit ? " commit" : " discard"));
        SafeOutput out;
        ASSERT_TRUE(out.open(c.name));
        EXPECT_TRUE(out.in_place());
        // The text is short enough to wait in the stdio buffer, so on the full device the error
        // may show only when commit flushes it; that is why the result of commit is checked and
        // not that of fputs.
        std::fputs("text\n", out.get());
        if (c.commit)
            EXPECT_EQ(out.commit(), c.commit_ok);
        else
            out.discard();
        struct stat st;
        ASSERT_EQ(lstat(c.name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    }
    char buffer[64];
    // Two cases write the five bytes "text\n" to the FIFO, one committed and one discarded, hence
    // 10. Discarding an output written in place does not take back its text.
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 10);  // both FIFO writes arrived
    ::close(reader);
    EXPECT_TRUE(stray_entries(dir.path(), {"null", "full", "fifo"}).empty());
}

TEST(SafeOutput, NamesThatCannotBeWrittenFailAndChangeNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("adir"));
    write_file(dir.file("adir/inside"), "kept\n");
    struct Case {
        std::string name;
        int error;
    };
    const Case cases[] = {
        {dir.file("adir"), EISDIR},
        {dir.file("missing/out.aln"), ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SafeOutput out;
        // Cleared so that a value left by the case before cannot satisfy the check below.
        errno = 0;
        EXPECT_FALSE(out.open(c.name));
        EXPECT_EQ(errno, c.error);
        // Committing an output that failed to open must report failure, so a caller that looks
        // only at commit still learns of it.
        EXPECT_FALSE(out.commit());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("adir")));
    EXPECT_EQ(read_file(dir.file("adir/inside")), "kept\n");
    EXPECT_TRUE(stray_entries(dir.path(), {"adir"}).empty());
}

TEST(SafeOutput, MovedOutputsStayPendingUnderTheirNewOwner) {
    TempDir dir;
    const std::string name = dir.file("tree.dnd");
    write_file(name, "old\n");
    // `kept` outlives the block, so the destructor of `first` runs while the output is pending
    // elsewhere. If the move left `first` owning the temporary file, that destructor would remove
    // it and the commit below would fail.
    SafeOutput kept;
    {
        SafeOutput first;
        ASSERT_TRUE(first.open(name));
        std::fputs("new\n", first.get());
        kept = std::move(first);
    }
    EXPECT_EQ(read_file(name), "old\n");
    ASSERT_TRUE(kept.commit());
    EXPECT_EQ(read_file(name), "new\n");
    EXPECT_TRUE(stray_entries(dir.path(), {"tree.dnd"}).empty());
}

TEST(SafeOutputDeathTest, SignalsRemoveTemporaryFilesAndEndTheProcess) {
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const std::string name = dir.file("out.aln");
        write_file(name, "earlier\n");
        // The statement runs in a child process, so the handlers and the signal do not touch the
        // test program. _Exit runs no destructors, and its codes 3 and 4 mark a failed open and a
        // survived signal; both fail the KilledBySignal check.
        EXPECT_EXIT(
            {
                install_output_signal_handlers();
                SafeOutput out;
                if (!out.open(name)) std::_Exit(3);
                std::fputs("half", out.get());
                std::fflush(out.get());
                std::raise(sig);
                std::_Exit(4);
            },
            ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(read_file(name), "earlier\n");
        EXPECT_TRUE(stray_entries(dir.path(), {"out.aln"}).empty());
    }
}

TEST(SafeOutputDeathTest, TheFatalMessageRemovesTemporaryFiles) {
    TempDir dir;
    const std::string name = dir.file("out.aln");
    write_file(name, "earlier\n");
    // Death tests fail if the statement returns or throws, so `fatal` must end the child itself
    // with status 1. The destructor of `out` is then not reached, and the clean-up has to come
    // from `fatal`.
    EXPECT_EXIT(
        {
            SafeOutput out;
            if (!out.open(name)) std::_Exit(3);
            std::fputs("half", out.get());
            std::fflush(out.get());
            fatal("Out of memory\n");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(name), "earlier\n");
    EXPECT_TRUE(stray_entries(dir.path(), {"out.aln"}).empty());
}

}  // namespace
}  // namespace veralin
