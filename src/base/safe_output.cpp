// Output files that never lose or corrupt what was there before: see
// safe_output.h.
#include "base/safe_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace veralin {

namespace {

// The temporary files not yet committed or removed, for the signal handler.
// Each slot points at a path owned by its SafeOutput.
constexpr int SLOT_COUNT = 64;
std::atomic<const char*> pending_paths[SLOT_COUNT];

int take_slot(const char* path) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const char* expected = nullptr;
        if (pending_paths[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) pending_paths[slot].store(nullptr);
}

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : HANDLED_SIGNALS) sigaddset(&set, s);
    return set;
}

// The umask, read once (reading it means setting it, so it is done while
// the process is single-threaded, or the first time it is needed).
std::atomic<int> cached_umask{-1};

mode_t current_umask() {
    int m = cached_umask.load();
    if (m < 0) {
        mode_t old = umask(022);
        umask(old);
        m = static_cast<int>(old);
        cached_umask.store(m);
    }
    return static_cast<mode_t>(m);
}

extern "C" void remove_outputs_and_die(int sig) {
    remove_pending_outputs();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string file_part(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What open() found at a name.
struct Target {
    std::string path;   // the file to replace, symbolic links followed
    bool exists = false;
    bool in_place = false;  // write the given name in place
    struct stat st {};
};

// Follows symbolic links from `name` to the file they end at.  Anything
// under /proc (where /dev/stdout and /dev/fd lead) is written in place.
bool find_target(const std::string& name, Target& t) {
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        if (starts_with(path, "/proc/")) {
            t.in_place = true;
            return true;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            t.path = path;  // a new file (possibly through a dangling link)
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            t.path = path;
            t.exists = true;
            t.st = st;
            t.in_place = !S_ISREG(st.st_mode);
            return true;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) >= link.size()) {  // grew meanwhile
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : directory_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// A name such as /dev/stdout that reaches the very file standard output or
// error writes to (a regular file they were redirected to) is written
// through a copy of that stream's descriptor, so both share one position
// and neither writes over the other.  Otherwise `fd` itself.
int share_standard_stream(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fd;
    for (int standard : {1, 2}) {
        struct stat sst;
        if (fstat(standard, &sst) != 0 || sst.st_dev != st.st_dev || sst.st_ino != st.st_ino) continue;
        std::fflush(standard == 1 ? stdout : stderr);
        int copy = fcntl(standard, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) return fd;
        ::close(fd);
        return copy;
    }
    return fd;
}

}  // namespace

SafeOutput::SafeOutput(SafeOutput&& other) noexcept { *this = std::move(other); }

SafeOutput& SafeOutput::operator=(SafeOutput&& other) noexcept {
    if (this == &other) return *this;
    discard();
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);  // the slot keeps pointing at the same path
    file_ = other.file_;
    slot_ = other.slot_;
    in_place_ = other.in_place_;
    other.file_ = nullptr;
    other.slot_ = -1;
    other.in_place_ = false;
    return *this;
}

bool SafeOutput::open(const std::string& name) {
    discard();
    name_ = name;
    target_.clear();
    if (name.empty()) {
        errno = ENOENT;
        return false;
    }
    Target t;
    if (!find_target(name, t)) return false;

    if (t.in_place) {
        // Devices, FIFOs and the like: written where they are, never
        // truncated; a directory fails here with EISDIR.
        int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        fd = share_standard_stream(fd);
        file_ = fdopen(fd, "w");
        if (!file_) {
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        in_place_ = true;
        target_ = name;
        return true;
    }
    if (t.exists && access(t.path.c_str(), W_OK) != 0) return false;
    std::string dir = directory_of(t.path);
    if (access(dir.c_str(), W_OK) != 0) return false;

    std::string base = file_part(t.path);
    if (base.size() > 200) base.resize(200);
    std::string pattern = dir + "/." + base + ".XXXXXX";
    std::unique_ptr<char[]> temp(new char[pattern.size() + 1]);
    std::memcpy(temp.get(), pattern.c_str(), pattern.size() + 1);

    int fd;
    {
        // The temporary file is created and registered with the handlers
        // in one step, so no signal can leave it unregistered.
        ScopedSignalBlock block;
        fd = mkostemp(temp.get(), O_CLOEXEC);
        if (fd < 0) return false;
        slot_ = take_slot(temp.get());
        if (slot_ < 0) {
            unlink(temp.get());
            ::close(fd);
            errno = EMFILE;
            return false;
        }
    }
    temp_ = std::move(temp);
    if (t.exists) {
        // Best effort, as a file written in place would keep them.
        if (geteuid() == 0 && (t.st.st_uid != 0 || t.st.st_gid != 0) && fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
        }
        fchmod(fd, t.st.st_mode & 0777);
    } else {
        fchmod(fd, 0666 & ~current_umask());
    }
    file_ = fdopen(fd, "w");
    if (!file_) {
        int saved = errno;
        ::close(fd);
        discard();
        errno = saved;
        return false;
    }
    target_ = t.path;
    return true;
}

bool SafeOutput::flush() {
    if (!file_) {
        errno = EBADF;
        return false;
    }
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        if (!errno) errno = EIO;
        return false;
    }
    return true;
}

bool SafeOutput::commit() {
    if (!file_) {
        errno = EBADF;
        return false;
    }
    std::FILE* f = file_;
    file_ = nullptr;
    int saved = 0;
    if (std::fflush(f) != 0 || std::ferror(f) != 0) saved = errno ? errno : EIO;
    if (!saved && !in_place_ && fsync(fileno(f)) != 0 && errno != EINVAL && errno != EROFS) saved = errno;
    if (std::fclose(f) != 0 && !saved) saved = errno ? errno : EIO;
    if (in_place_) {
        in_place_ = false;
        errno = saved;
        return saved == 0;
    }
    if (!saved) {
        ScopedSignalBlock block;
        if (std::rename(temp_.get(), target_.c_str()) == 0) {
            release_slot(slot_);
            slot_ = -1;
            temp_.reset();
            return true;
        }
        saved = errno;
    }
    discard();
    errno = saved;
    return false;
}

void SafeOutput::discard() noexcept {
    int saved = errno;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (temp_) {
        ScopedSignalBlock block;
        unlink(temp_.get());
        release_slot(slot_);
        slot_ = -1;
        temp_.reset();
    }
    in_place_ = false;
    errno = saved;
}

void remove_pending_outputs() noexcept {
    for (auto& slot : pending_paths) {
        const char* path = slot.exchange(nullptr);
        if (path) unlink(path);
    }
}

void protect_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            ::close(opened);
        }
    }
}

void install_output_signal_handlers() noexcept {
    current_umask();
    struct sigaction action {};
    action.sa_handler = remove_outputs_and_die;
    action.sa_mask = handled_set();
    for (int s : HANDLED_SIGNALS) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

ScopedSignalBlock::ScopedSignalBlock() noexcept {
    sigset_t set = handled_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

ScopedSignalBlock::~ScopedSignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace veralin
