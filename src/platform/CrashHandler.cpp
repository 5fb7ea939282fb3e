#include "platform/CrashHandler.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "kit/PrivateFiles.h"

namespace platform {

namespace {

constexpr std::array<int, 6> kCrashHandlerSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kCrashHandlerPathMax = 1024;
constexpr int kCrashHandlerMaxFrames = 128;
// The copy of /proc/self/maps is cut off here (a report stays small).
constexpr std::size_t kCrashHandlerMapsMax = 512 * 1024;

// Prepared at installation; read only by the handler.
struct CrashHandlerState {
    // The spool, held open: the report is made in it by name, never through
    // a link that took the folder's place later.
    int folderFd = -1;
    char buildId[129] = {};
    char executable[kCrashHandlerPathMax] = {};
    std::array<struct sigaction, kCrashHandlerSignals.size()> previous{};
    bool installed = false;
};
CrashHandlerState crashHandlerState;
std::mutex crashHandlerMutex;
volatile sig_atomic_t crashHandlerActive = 0;
// The alternate stack: static, so that nothing is allocated when installing
// twice and nothing is freed while a handler might run.
alignas(16) char crashHandlerStack[64 * 1024];

// A formatting buffer over a file descriptor: no allocation, no locale, no
// stdio.
class CrashHandlerWriter {
public:
    explicit CrashHandlerWriter(int fd) : fd_(fd) {}
    ~CrashHandlerWriter() { flush(); }
    void text(const char* s) {
        while (*s) byte(*s++);
    }
    void bytes(const char* s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) byte(s[i]);
    }
    void decimal(unsigned long long v) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n) byte(digits[--n]);
    }
    void hex(unsigned long long v) {
        text("0x");
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && n < 20);
        while (n) byte(digits[--n]);
    }
    void flush() {
        std::size_t done = 0;
        while (done < used_) {
            ssize_t w = ::write(fd_, buffer_ + done, used_ - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += std::size_t(w);
        }
        used_ = 0;
    }

private:
    void byte(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

const char* crashHandlerSignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        default: return "SIGNAL";
    }
}

// Appends a NUL-terminated text to a fixed buffer; false when it did not fit.
bool crashHandlerAppend(char* buffer, std::size_t size, std::size_t& used, const char* s) {
    while (*s) {
        if (used + 1 >= size) return false;
        buffer[used++] = *s++;
    }
    buffer[used] = 0;
    return true;
}

bool crashHandlerAppendDecimal(char* buffer, std::size_t size, std::size_t& used, unsigned long long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    char text[24];
    int t = 0;
    while (n) text[t++] = digits[--n];
    text[t] = 0;
    return crashHandlerAppend(buffer, size, used, text);
}

void crashHandlerWriteReport(int sig, siginfo_t* info, void* context) {
    const pid_t pid = ::getpid();
    const auto tid = static_cast<unsigned long long>(::syscall(SYS_gettid));
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    char base[64];
    std::size_t used = 0;
    if (crashHandlerState.folderFd < 0 || !crashHandlerAppend(base, sizeof base, used, "crash-") ||
        !crashHandlerAppendDecimal(base, sizeof base, used, static_cast<unsigned long long>(now.tv_sec)) ||
        !crashHandlerAppend(base, sizeof base, used, "-") ||
        !crashHandlerAppendDecimal(base, sizeof base, used, static_cast<unsigned long long>(pid)))
        return;
    char temporary[sizeof base + 16];
    char final[sizeof base + 16];
    std::size_t tu = 0, fu = 0;
    if (!crashHandlerAppend(temporary, sizeof temporary, tu, base) ||
        !crashHandlerAppend(temporary, sizeof temporary, tu, ".tmp") ||
        !crashHandlerAppend(final, sizeof final, fu, base) || !crashHandlerAppend(final, sizeof final, fu, ".report"))
        return;

    const int fd =
        ::openat(crashHandlerState.folderFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    {
        CrashHandlerWriter w(fd);
        w.text("Tuckaway crash report 1\n");
        w.text("signal ");
        w.decimal(static_cast<unsigned>(sig));
        w.text(" ");
        w.text(crashHandlerSignalName(sig));
        w.text("\ncode ");
        w.decimal(static_cast<unsigned>(info ? info->si_code : 0) & 0xffffu);
        w.text("\naddress ");
        w.hex(info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
        w.text("\npid ");
        w.decimal(static_cast<unsigned long long>(pid));
        w.text("\nthread ");
        w.decimal(tid);
        // The thread's name, from its own comm file.
        char comm[32] = {};
        std::size_t cu = 0;
        crashHandlerAppend(comm, sizeof comm, cu, "/proc/thread-self/comm");
        const int cfd = ::open(comm, O_RDONLY | O_CLOEXEC);
        if (cfd >= 0) {
            char name[32];
            const ssize_t n = ::read(cfd, name, sizeof name);
            ::close(cfd);
            if (n > 0) {
                w.text(" ");
                for (ssize_t i = 0; i < n && name[i] != '\n'; ++i)
                    w.bytes(name[i] >= 0x20 && name[i] < 0x7f ? &name[i] : "?", 1);
            }
        }
        w.text("\ntime ");
        w.decimal(static_cast<unsigned long long>(now.tv_sec));
        w.text("\nbuild-id ");
        w.text(crashHandlerState.buildId);
        w.text("\nexecutable ");
        w.text(crashHandlerState.executable);
        w.text("\n");

        // The crashing thread's frames, from the interrupted context.
        unw_cursor_t cursor;
        if (context && unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) == 0) {
            for (int i = 0; i < kCrashHandlerMaxFrames; ++i) {
                unw_word_t ip = 0;
                if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
                w.text("frame ");
                w.hex(ip);
                w.text("\n");
                if (unw_step(&cursor) <= 0) break;
            }
        }

        // The mappings, so that the frames can be named later.
        const int mfd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (mfd >= 0) {
            char chunk[2048];
            bool lineStart = true;
            std::size_t copied = 0;
            for (;;) {
                const ssize_t n = ::read(mfd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                for (ssize_t i = 0; i < n && copied < kCrashHandlerMapsMax; ++i, ++copied) {
                    if (lineStart) w.text("map ");
                    w.bytes(&chunk[i], 1);
                    lineStart = chunk[i] == '\n';
                }
                if (copied >= kCrashHandlerMapsMax) break;
            }
            ::close(mfd);
            if (!lineStart) w.text("\n");
        }
        w.text("end\n");
    }
    ::fsync(fd);
    ::close(fd);
    ::renameat(crashHandlerState.folderFd, temporary, crashHandlerState.folderFd, final);
}

// Whether the signal, sent by a process (kill, raise, abort), was one that
// the process ignored before the handler came: without us it would have done
// nothing. A signal raised by the processor (a fault, a trap) ends the
// process whatever its earlier action.
bool crashHandlerWasIgnored(int sig, const siginfo_t* info) {
    if (info && info->si_code > 0) return false;
    for (std::size_t i = 0; i < kCrashHandlerSignals.size(); ++i)
        if (kCrashHandlerSignals[i] == sig)
            return !(crashHandlerState.previous[i].sa_flags & SA_SIGINFO) &&
                   crashHandlerState.previous[i].sa_handler == SIG_IGN;
    return false;
}

void crashHandlerSignal(int sig, siginfo_t* info, void* context) {
    if (crashHandlerWasIgnored(sig, info)) return;
    // A fault inside the handler (or a second thread crashing at once) goes
    // straight to the default action.
    if (crashHandlerActive == 0) {
        crashHandlerActive = 1;
        const int saved = errno;
        crashHandlerWriteReport(sig, info, context);
        errno = saved;
    }
    // The report is written: the signal ends the process by its default
    // action. It is raised again in every case, since not every signal comes
    // back on return (a breakpoint trap has stepped past its instruction); it
    // stays pending while the handler runs and is delivered on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
}

int crashHandlerBuildIdCallback(struct dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::string*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            const char* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static constexpr char kDigits[] = "0123456789abcdef";
                for (std::size_t k = 0; k < note->n_descsz && k < 64; ++k) {
                    const auto b = static_cast<unsigned char>(desc[k]);
                    out->push_back(kDigits[b >> 4]);
                    out->push_back(kDigits[b & 15]);
                }
                return 1;
            }
            p = next;
        }
    }
    return 1;  // the first object is the executable: stop after it
}

}  // namespace

std::string executableBuildId() {
    std::string id;
    ::dl_iterate_phdr(crashHandlerBuildIdCallback, &id);
    return id;
}

Result<bool> installCrashHandler(const kit::PrivateFolder& spool) {
    std::lock_guard lock(crashHandlerMutex);
    if (!spool) return Result<bool>::failure("no crash report folder is open");
    const int folderFd = ::fcntl(spool.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (folderFd < 0) return Result<bool>::failure("cannot hold the crash report folder " + spool.path().string() + " open");

    // Block the signals while the state changes under a possible handler.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const int previousFd = crashHandlerState.folderFd;
    crashHandlerState.folderFd = folderFd;
    const std::string id = executableBuildId();
    std::memset(crashHandlerState.buildId, 0, sizeof crashHandlerState.buildId);
    std::memcpy(crashHandlerState.buildId, id.data(), std::min(id.size(), sizeof crashHandlerState.buildId - 1));
    std::memset(crashHandlerState.executable, 0, sizeof crashHandlerState.executable);
    const ssize_t n = ::readlink("/proc/self/exe", crashHandlerState.executable, sizeof crashHandlerState.executable - 1);
    if (n < 0) crashHandlerState.executable[0] = 0;

    if (!crashHandlerState.installed) {
        stack_t stack{};
        stack.ss_sp = crashHandlerStack;
        stack.ss_size = sizeof crashHandlerStack;
        stack.ss_flags = 0;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action {};
        action.sa_sigaction = crashHandlerSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kCrashHandlerSignals.size(); ++i)
            ::sigaction(kCrashHandlerSignals[i], &action, &crashHandlerState.previous[i]);
        crashHandlerState.installed = true;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (previousFd >= 0) ::close(previousFd);
    return true;
}

void uninstallCrashHandler() {
    std::lock_guard lock(crashHandlerMutex);
    if (!crashHandlerState.installed) return;
    for (std::size_t i = 0; i < kCrashHandlerSignals.size(); ++i)
        ::sigaction(kCrashHandlerSignals[i], &crashHandlerState.previous[i], nullptr);
    crashHandlerState.installed = false;
}

bool crashHandlerInstalled() {
    std::lock_guard lock(crashHandlerMutex);
    return crashHandlerState.installed;
}

}  // namespace platform
