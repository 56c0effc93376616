// The user's files are never lost or corrupted, end to end on the real
// binary: runs that fail, are interrupted, hit limits or name odd outputs
// leave every earlier file byte for byte, leave no temporary file behind and
// never remove a device; runs with closed standard streams, concurrent runs,
// endless inputs and odd input bytes end cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace veralin {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::run_program;
using testing::run_veralin;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

// Pearson text of `count` related protein sequences of about `length`
// residues, named `prefix`1, `prefix`2, ...
std::string family(int count, int length, unsigned seed, const std::string& prefix = "seq") {
    // The text depends only on the arguments: std::mt19937 gives the same numbers for a seed on
    // every standard library, and taking them with % avoids the standard distributions, whose
    // results may differ between libraries.
    std::mt19937 rng(seed);
    const std::string protein = "ACDEFGHIKLMNPQRSTVWY";
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += protein[rng() % protein.size()];
    std::string text;
    for (int s = 0; s < count; ++s) {
        std::string seq;
        // Each ancestor residue draws r from 0 to 99: 0-2 drops it, 3-17 replaces it with a random
        // residue (which may be the same letter), and 18-99 keeps it. Nothing is inserted, so a
        // sequence is never longer than its ancestor; with length 60 it has about 58 residues.
        for (char c : ancestor) {
            unsigned r = rng() % 100;
            if (r < 3) continue;
            seq += r < 18 ? protein[rng() % protein.size()] : c;
        }
        // Numbering starts at 1 and the residues go on one unwrapped line, so the default prefix
        // gives ">seq1", ">seq2" and so on.
        text += ">" + prefix + std::to_string(s + 1) + "\n" + seq + "\n";
    }
    return text;
}

// Entries of `dir` whose names start with '.': the temporary files an
// output leaves behind if it is not cleaned up.
std::vector<std::string> hidden_entries(const std::string& dir) {
    std::vector<std::string> names;
    // The walk goes into subdirectories, so a temporary file made beside a link's target, such as
    // in real/, is found as well.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (!n.empty() && n[0] == '.') names.push_back(e.path().string());
    }
    return names;
}

bool is_char_device(const std::string& path) {
    struct stat st;
    // lstat looks at the name itself, so neither a regular file that took the device's place nor a
    // link to a device counts. A missing path gives false.
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Every regular file of `dir` (not following links) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    // is_regular_file() follows links, hence the second test; a linked file is still recorded
    // under its own path if it lies inside the directory. Devices are left out, which matters
    // because reading one like /dev/full would never reach an end.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink()) files[e.path().string()] = read_file(e.path().string());
    return files;
}

// A scratch directory holding a small family (fer.fa), a family of other
// sequences and its tree, a matrix and a penalty file, and earlier results
// under every name a run could write.
class EarlierFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(dir.file("fer.fa"), family(4, 60, 11));
        // The names x1 to x3 match none of the names seq1 to seq4 in fer.fa, and the number of
        // leaves differs too, so this tree parses but cannot fit the sequences.
        write_file(dir.file("other.dnd"), "(x1:0.1,x2:0.2,x3:0.3);\n");
        fs::copy_file(testing::source_dir() + "/data/matrices/blosum62", dir.file("my.mat"));
        write_file(dir.file("pen.txt"), "A 5\nC 3\n");
        // Each file holds its own name, so a file that was overwritten or swapped with another
        // shows up as a difference in bytes.
        for (const char* name : {"fer.aln", "fer.dnd", "fer.msf", "fer.ph", "fer.dst", "notes.txt", "t1.dnd"})
            write_file(dir.file(name), std::string("earlier ") + name + "\n");
        fs::create_directory(dir.file("adir"));
        fs::create_directory(dir.file("real"));
        write_file(dir.file("real/results.aln"), "earlier results behind a link\n");
        // The target is relative, and so is resolved from the directory that holds the link, not
        // from the test's working directory.
        fs::create_symlink("real/results.aln", dir.file("link.aln"));
        // On Linux, device 1,3 is the null device and 1,7 is the full device, where every write
        // fails with "no space left". Making nodes needs privilege; if either call fails, the flag
        // stays false and the device checks are left out.
        devices = mknod(dir.file("nulldev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                  mknod(dir.file("fulldev").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    }

    // The earlier files are as they were, the devices and the link are still
    // there, and no temporary file was left.
    void expect_untouched(const std::map<std::string, std::string>& before) {
        // Comparing whole maps catches a changed byte, a removed file and an extra file alike. The
        // snapshot has no links, directories or devices in it, so those are checked one by one
        // below.
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_TRUE(hidden_entries(dir.path()).empty());
        EXPECT_TRUE(fs::is_symlink(dir.file("link.aln")));
        EXPECT_TRUE(fs::is_directory(dir.file("adir")));
        if (devices) {
            EXPECT_TRUE(is_char_device(dir.file("nulldev")));
            EXPECT_TRUE(is_char_device(dir.file("fulldev")));
        }
    }

    TempDir dir;
    // True only when both device nodes were made; tests must look at it before they use nulldev or
    // fulldev.
    bool devices = false;
};

// Every case must end with status 1, its own message and an unchanged directory. The cases share
// one directory, so a case that damaged a file would also change the starting point of those after
// it.
TEST_F(EarlierFiles, FailedRunsKeepEveryEarlierFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        // Defaults to false, so only the cases that name nulldev or fulldev have to set it.
        bool needs_devices = false;
    };
    const std::vector<Case> cases = {
        {"missing guide tree", {"fer.fa", "/usetree=typo.dnd", "/batch"}, "Cannot open tree file [typo.dnd]"},
        {"tree of other sequences", {"fer.fa", "/usetree=other.dnd", "/batch"}, "tree not compatible"},
        {"output is a directory", {"fer.fa", "/outfile=adir", "/batch"}, "Cannot open output file [adir]"},
        {"named output, then a failure",
         {"fer.fa", "/outfile=notes.txt", "/usetree=typo.dnd", "/batch"}, "Cannot open tree file"},
        {"output through a link, then a failure",
         {"fer.fa", "/outfile=link.aln", "/usetree=typo.dnd", "/batch"}, "Cannot open tree file"},
        {"output is a device, then a failure",
         {"fer.fa", "/outfile=nulldev", "/usetree=typo.dnd", "/batch"}, "Cannot open tree file", true},
        {"guide tree to a full device", {"fer.fa", "/newtree=fulldev", "/batch"},
         "Cannot write output file [fulldev]", true},
        {"alignment to a full device", {"fer.fa", "/outfile=fulldev", "/batch"},
         "Cannot write output file [fulldev]", true},
        {"alignment named like the guide tree", {"fer.fa", "/outfile=fer.dnd", "/batch"},
         "Two outputs of one run have the same name [fer.dnd]"},
        {"alignment over the guide tree read", {"fer.fa", "/usetree=fer.dnd", "/outfile=fer.dnd", "/batch"},
         "Output file name is the same as input file."},
        {"alignment over the matrix read", {"fer.fa", "/matrix=my.mat", "/outfile=my.mat", "/batch"},
         "Output file name is the same as input file."},
        {"alignment over the penalty file read", {"fer.fa", "/chargapfile=pen.txt", "/outfile=pen.txt", "/batch"},
         "Output file name is the same as input file."},
        {"guide tree over the sequence file", {"fer.fa", "/newtree=fer.fa", "/batch"},
         "Output file name is the same as input file."},
        {"line width the writer refuses", {"fer.fa", "/outlen=5000", "/batch"},
         "Output line width out of range (1-1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_devices && !devices) {
            std::printf("skipped \"%s\": cannot make device nodes here\n", c.what);
            continue;
        }
        // Taken anew for each case, so that a difference is charged to the run that caused it and
        // not reported again by later cases.
        const auto before = snapshot(dir.path());
        auto r = run_veralin(c.args, dir.path());
        EXPECT_EQ(r.status, 1) << r.out;
        if (c.message) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        }
        EXPECT_EQ(r.out.find("Alignment file created"), std::string::npos) << r.out;
        // AddressSanitizer also exits with 1 by default, so the status alone could not tell a
        // memory error from the expected refusal.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        expect_untouched(before);
    }
}

// A late refusal would give the same status and message as an early one, so the missing stage
// headings are what show that no alignment work was done first.
TEST_F(EarlierFiles, RefusedBeforeAnyWork) {
    // These are refused before the pairwise stage starts.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"fer.fa", "/outfile=fer.dnd", "/batch"},
          std::vector<std::string>{"fer.fa", "/outlen=5000", "/batch"},
          std::vector<std::string>{"fer.fa", "/usetree=fer.dnd", "/outfile=fer.dnd", "/batch"}}) {
        SCOPED_TRACE(args[1]);
        auto r = run_veralin(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("Start of Pairwise alignments"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Start of Multiple Alignment"), std::string::npos) << r.out;
    }
}

// Runs that ask only for a guide tree must write that tree and leave alone the .aln files named
// after their profiles. The marker texts in p1.aln and p2.aln would be replaced if such an output
// were opened and committed.
TEST_F(EarlierFiles, GuideTreeOnlyRunsOpenNoAlignmentOutput) {
    // Different prefixes give the names a1 to a3 and b1 to b3, so no sequence name occurs in both
    // profiles.
    write_file(dir.file("p1.fa"), family(3, 50, 21, "a"));
    write_file(dir.file("p2.fa"), family(3, 50, 22, "b"));
    ASSERT_EQ(run_veralin({"p1.fa", "/convert", "/batch"}, dir.path()).status, 0);
    // The rename has to come before the marker is written: the conversion has just created p1.aln,
    // and the marker would otherwise overwrite the profile that the second case reads.
    fs::rename(dir.file("p1.aln"), dir.file("p1.profile.aln"));  // profile 1 as a VERALIN file
    write_file(dir.file("p1.aln"), "earlier p1.aln\n");
    write_file(dir.file("p2.aln"), "earlier p2.aln\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* tree;
    };
    const Case cases[] = {
        {"profile 1 tree", {"/profile1=p1.fa", "/profile2=p2.fa", "/newtree1=t1.dnd", "/batch"}, "t1.dnd"},
        {"profile 1 read from a .aln file",
         {"/profile1=p1.profile.aln", "/profile2=p2.fa", "/newtree1=t1.dnd", "/batch"}, "t1.dnd"},
        {"sequences to profile", {"/profile1=p1.fa", "/profile2=p2.fa", "/sequences", "/newtree=t2.dnd", "/batch"},
         "t2.dnd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp already made a t1.dnd, and the first two cases share that name. Removing it first
        // means that a tree found afterwards was written by this run.
        fs::remove(dir.file(c.tree));
        auto r = run_veralin(c.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir.file("p1.aln")), "earlier p1.aln\n");
        EXPECT_EQ(read_file(dir.file("p2.aln")), "earlier p2.aln\n");
        // A Newick tree opens with a parenthesis, so one character tells a written tree from an
        // empty file or from other text.
        EXPECT_EQ(read_file(dir.file(c.tree)).substr(0, 1), "(") << r.out;
        EXPECT_EQ(r.out.find("Alignment file created"), std::string::npos) << r.out;
        EXPECT_TRUE(hidden_entries(dir.path()).empty());
    }
}

// A successful run must put its result where a link points and keep the link, and must write into
// a device without replacing the node by a regular file.
TEST_F(EarlierFiles, DevicesAndLinksAreWrittenThroughAndKept) {
    auto r = run_veralin({"fer.fa", "/outfile=link.aln", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.aln")));
    // The old contents began with "earlier", so these seven letters show that the new alignment
    // reached the link's target.
    EXPECT_EQ(read_file(dir.file("real/results.aln")).substr(0, 7), "VERALIN");
    if (devices) {
        r = run_veralin({"fer.fa", "/outfile=nulldev", "/batch"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(is_char_device(dir.file("nulldev")));
    }
    EXPECT_TRUE(hidden_entries(dir.path()).empty());

    // /dev/stdout redirected to a file: the messages and the whole
    // alignment both land in it, neither over the other.
    r = run_veralin({"fer.fa", "/outfile=plain.aln", "/batch"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string alignment = read_file(dir.file("plain.aln"));
    // The binary's path is passed as $0 and quoted in the script, so blanks in it do no harm, and
    // exec makes the status the program's own. On Linux, opening /dev/stdout again when it is a
    // regular file gives a separate offset starting at 0, so a plain second open would write over
    // the messages already there.
    r = run_program("sh", {"-c", "exec \"$0\" fer.fa /outfile=/dev/stdout /batch > out.txt", VERALIN_BINARY},
                    dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = read_file(dir.file("out.txt"));
    // The search is for the alignment as one unbroken block, so a message printed into the middle
    // of it would fail here.
    EXPECT_NE(out.find(alignment), std::string::npos) << out;
    EXPECT_NE(out.find("Sequence format is Pearson"), std::string::npos) << out;
    EXPECT_NE(out.find("VERALIN-Alignment file created  [/dev/stdout]"), std::string::npos) << out;
}

// A running binary whose standard output goes where the caller says.
struct Child {
    // start() has to set this before wait() is called: waitpid with -1 would collect any child of
    // the test process.
    pid_t pid = -1;
    // Starts veralin in `cwd`; stdout_fd -1 leaves the test's output, -2 closes it.
    void start(const std::vector<std::string>& args, const std::string& cwd, int stdout_fd,
               const std::vector<std::string>& env = {}) {
        // A failed fork ends start() through the ASSERT, which is only allowed in a function
        // returning void; the pid therefore stays in the member instead of being returned.
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // From here the child must end in execv or _exit. A plain exit would run the test
            // program's exit handlers and could flush its copied output buffers a second time.
            // Status 127 follows the shell's convention for a command that could not be run.
            if (chdir(cwd.c_str()) != 0) _exit(127);
            if (stdout_fd >= 0) dup2(stdout_fd, 1);
            if (stdout_fd == -2) close(1);
            // putenv keeps the pointer it is given and makes no copy; the strings in env live
            // until execv, so that is enough here.
            for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(VERALIN_BINARY));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(VERALIN_BINARY, argv.data());
            _exit(127);
        }
    }
    // Returns the raw status, to be read with WIFEXITED, WIFSIGNALED and their companions. Call it
    // once for each start(), since waitpid removes the finished child.
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

TEST(InterruptedRuns, SignalsDuringThePairwiseStageKeepEarlierFiles) {
    TempDir dir;
    // 120 sequences make 120 * 119 / 2 = 7140 pairs of about 390 residues each, which keeps the
    // pairwise stage busy while the signal is sent.
    write_file(dir.file("big.fa"), family(120, 400, 5));
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        write_file(dir.file("big.aln"), "earlier alignment\n");
        write_file(dir.file("big.dnd"), "earlier tree\n");
        int devnull = open("/dev/null", O_WRONLY);
        Child child;
        child.start({"big.fa", "/batch"}, dir.path(), devnull);
        close(devnull);
        // Wait until the outputs are open (their temporary files exist):
        // the pairwise stage has started.
        bool open = false;
        // Up to 2000 polls with 5 ms between them allow about ten seconds. Two hidden files are
        // awaited because the run has two outputs, the alignment and the guide tree.
        for (int i = 0; i < 2000 && !open; ++i) {
            open = hidden_entries(dir.path()).size() >= 2;
            if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(open) << "the run never opened its outputs";
        kill(child.pid, sig);
        int status = child.wait();
        // The process must die of the signal itself, so that its parent sees an interruption. A
        // handler that cleaned up and then called exit would fail this, even with the files
        // intact.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(read_file(dir.file("big.aln")), "earlier alignment\n");
        EXPECT_EQ(read_file(dir.file("big.dnd")), "earlier tree\n");
        EXPECT_TRUE(hidden_entries(dir.path()).empty());
    }
}

TEST(InterruptedRuns, ClosedPipeAndFileSizeLimitKeepEarlierFiles) {
    TempDir dir;
    write_file(dir.file("big.fa"), family(40, 300, 6));
    write_file(dir.file("big.aln"), "earlier alignment\n");
    write_file(dir.file("big.dnd"), "earlier tree\n");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The reading end is closed before the fork; a child that inherited it would count as a reader
    // of its own pipe, and its writes would not fail.
    close(fds[0]);  // nobody reads: the first message ends the run
    Child child;
    child.start({"big.fa", "/batch"}, dir.path(), fds[1]);
    close(fds[1]);
    int status = child.wait();
    // Both death by SIGPIPE and a nonzero exit are accepted; only an exit with status 0 is wrong.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.file("big.aln")), "earlier alignment\n");
    EXPECT_TRUE(hidden_entries(dir.path()).empty());

    // A file-size limit of 8 blocks: the conversion cannot be written in full.
    auto r = run_program("sh", {"-c", "ulimit -f 8 && exec \"$0\" big.fa /convert /batch", VERALIN_BINARY},
                         dir.path());
    // The limit is 4 or 8 KiB, depending on the shell's block size, while the residues alone take
    // about 40 * 290 = 11600 bytes. Passing the limit raises SIGXFSZ, which kills a process by
    // default, so the message can appear only if the program does not take that default and sees
    // the write fail.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Cannot write output file [big.aln]"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("big.aln")), "earlier alignment\n");
    EXPECT_TRUE(hidden_entries(dir.path()).empty());
}

TEST(InterruptedRuns, FullFileSystemKeepsEarlierFiles) {
    TempDir dir;
    const std::string mnt = dir.file("small");
    fs::create_directory(mnt);
    // Mounting needs privilege, so an ordinary user's run is skipped at this point, before there
    // is anything to unmount.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // Declared after dir, so it is destroyed first and the mount is gone before the directory
    // around it is. It also runs when the test returns early, and MNT_DETACH works even if
    // something still uses the mount.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};
    // About 50 kB of sequences: the alignment does not fit in what is left.
    write_file(mnt + "/big.fa", family(40, 1200, 8));
    // With 4 KiB pages the sequences take about 48 KiB and this file 4, leaving some 44 of the 96.
    // The alignment repeats about 46500 residues and adds names, so it runs out of space partway.
    write_file(mnt + "/big.aln", "earlier alignment\n");
    auto r = run_veralin({"big.fa", "/convert", "/batch"}, mnt);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Cannot write output file [big.aln]"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(mnt + "/big.aln"), "earlier alignment\n");
    EXPECT_TRUE(hidden_entries(mnt).empty());
}

// The alignment of `fasta` made by a plain run in its own directory.
std::string reference_alignment(const std::string& fasta) {
    // The directory goes away on return, so the alignment is handed back as bytes. One thread
    // gives a fixed baseline for runs with other settings. The status uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    TempDir ref;
    write_file(ref.file("fer.fa"), fasta);
    auto r = run_veralin({"fer.fa", "/batch"}, ref.path(), {"VERALIN_THREADS=1"});
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(ref.file("fer.aln"));
}

TEST(ProcessLimits, FewerThreadsWhenThreadsCannotBeMade) {
    const std::string fasta = family(12, 150, 9);
    const std::string expected = reference_alignment(fasta);
    struct Case {
        const char* what;
        std::string shell;
        // False means the case cannot be tried here, and it is then reported as skipped and not
        // failed.
        bool runs;
    };
    bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__)
    sanitized = true;  // the sanitizer's shadow memory needs an unlimited address space
#endif
    bool root = geteuid() == 0;
    // bash is asked for by name because ulimit -u is not offered by every sh; setpriv is needed
    // only to give up root.
    bool tools = testing::program_available("bash") && (!root || testing::program_available("setpriv"));
    // The address space limit is in KiB, so roughly 200 MB. On Linux threads count towards ulimit
    // -u, so a limit of 1 leaves no room for helper threads. In the second case the single quotes
    // keep the outer shell from expanding the inner $0, and the final "$0" hands the binary's path
    // on to bash.
    const Case cases[] = {
        {"address space limit", "ulimit -v 200000 && exec \"$0\" fer.fa /batch", !sanitized},
        // Root is not held to a process limit: the run drops to nobody.
        {"process limit",
         root ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups bash -c "
                "'ulimit -u 1 && exec \"$0\" fer.fa /batch' \"$0\""
              : "exec bash -c 'ulimit -u 1 && exec \"$0\" fer.fa /batch' \"$0\"",
         tools},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.runs) {
            std::printf("skipped \"%s\" in this build or setting\n", c.what);
            continue;
        }
        TempDir dir;
        // The run may have dropped to another user, who must be able to create outputs in this
        // directory and read the input. chmod sets the modes whatever the umask is.
        chmod(dir.path().c_str(), 0777);
        write_file(dir.file("fer.fa"), fasta);
        chmod(dir.file("fer.fa").c_str(), 0644);
        // The leak checker needs a thread of its own at exit: not ours to test.
        auto r = run_program("sh", {"-c", c.shell, VERALIN_BINARY}, dir.path(),
                             {"VERALIN_THREADS=8", "ASAN_OPTIONS=detect_leaks=0"});
        // Either the run completes with fewer threads, or it ends with the
        // fatal out-of-memory message; never an abort.
        if (r.status == 0) {
            // Fewer threads may change the speed but not the result, so the bytes must equal those
            // of the single-threaded reference.
            EXPECT_EQ(read_file(dir.file("fer.aln")), expected) << r.out;
        } else {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_NE(r.out.find("Out of memory"), std::string::npos) << r.out << r.err;
            EXPECT_FALSE(file_exists(dir.file("fer.aln")));
        }
        EXPECT_TRUE(hidden_entries(dir.path()).empty());
    }
}

// open() returns the lowest free descriptor. With stdout closed, an output file could become
// descriptor 1 and receive the progress messages, and with stderr closed the same could happen
// with descriptor 2. Comparing the alignment with the reference would show such stray text.
TEST(StartUp, ClosedStandardStreamsNeverReachAnOutputFile) {
    const std::string fasta = family(5, 80, 12);
    const std::string expected = reference_alignment(fasta);
    for (const char* redirect : {">&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(redirect);
        TempDir dir;
        write_file(dir.file("fer.fa"), fasta);
        auto r = run_program("sh", {"-c", std::string("exec \"$0\" fer.fa /batch ") + redirect, VERALIN_BINARY},
                             dir.path(), {"VERALIN_THREADS=1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("fer.aln")), expected);
    }
}

TEST(ConcurrentRuns, TwoRunsWritingOneOutputLeaveOneWholeFile) {
    const std::string fasta = family(20, 200, 13);
    const std::string expected = reference_alignment(fasta);
    TempDir dir;
    write_file(dir.file("fer.fa"), fasta);
    // The same sequences under a second name give each run its own default guide tree, so
    // shared.aln is the only output both write. Whichever run finishes last, the right contents
    // are the same, and any mixture of the two differs.
    write_file(dir.file("fer2.fa"), fasta);
    int devnull = open("/dev/null", O_WRONLY);
    Child a, b;
    // Both are started before either is waited for, so that they can overlap.
    a.start({"fer.fa", "/outfile=shared.aln", "/batch"}, dir.path(), devnull);
    b.start({"fer2.fa", "/outfile=shared.aln", "/batch"}, dir.path(), devnull);
    close(devnull);
    int sa = a.wait(), sb = b.wait();
    EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    // The reference used one thread and these runs the default number, so this also requires that
    // the thread count does not affect the alignment.
    EXPECT_EQ(read_file(dir.file("shared.aln")), expected);
    EXPECT_TRUE(hidden_entries(dir.path()).empty());
}

TEST(Inputs, EndlessInputsEndCleanly) {
    TempDir dir;
    write_file(dir.file("fer.fa"), family(4, 60, 14));
    // A help file in the current directory is preferred to the installed one, so /help reads this
    // link.
    fs::create_symlink("/dev/zero", dir.file("veralin.hlp"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    // /dev/zero never ends and never contains a newline, so a reader that collects a whole line or
    // file first would grow without limit. The matrix, penalty and tree cases name a good sequence
    // file, so that the endless input is the only thing wrong.
    const Case cases[] = {
        {"sequence file", {"/infile=/dev/zero", "/batch"}},
        {"matrix", {"fer.fa", "/matrix=/dev/zero", "/batch"}},
        {"penalty file", {"fer.fa", "/chargapfile=/dev/urandom", "/batch"}},
        {"tree file", {"fer.fa", "/usetree=/dev/zero", "/batch"}},
        {"help file linked to an endless device", {"/help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // timeout stops a run after 30 seconds; otherwise a reader that never gives up would hang
        // the whole test program.
        std::vector<std::string> args = {"30", VERALIN_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_program("timeout", args, dir.path());
        EXPECT_EQ(r.status, 1) << r.out;  // 124 would mean it was still reading
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
}

TEST(Inputs, OddBytesInSequenceFilesReadAlike) {
    struct Case {
        const char* what;
        std::string text;
        std::string name_in_tree;
    };
    const std::string body = family(3, 50, 15);
    std::string with_nul = body;
    // Residues are upper case, so "seq2" can match only the name line. Inserting after three
    // letters gives "seq", a NUL and "2", which must be read as "seq_2". The counted constructor
    // is needed because a "\0" literal would be taken as an empty string.
    with_nul.insert(with_nul.find("seq2") + 3, std::string(1, '\0'));
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + body, "seq1"},
        {"NUL in a name", with_nul, "seq_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir.file("fer.fa"), c.text);
        auto r = run_veralin({"fer.fa", "/batch"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        // The name is looked for in both outputs, since the tree and the alignment must agree on
        // the cleaned-up spelling for the tree to be usable with the sequences later.
        EXPECT_NE(read_file(dir.file("fer.dnd")).find(c.name_in_tree), std::string::npos);
        EXPECT_NE(read_file(dir.file("fer.aln")).find(c.name_in_tree), std::string::npos);
    }
}

}  // namespace
}  // namespace veralin
