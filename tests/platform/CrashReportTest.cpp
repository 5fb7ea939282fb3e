/*
 * Checks the crash-report path from writing through reading: `readCrashReport` parses the
 * line-based report text and refuses malformed or oversized input, `installCrashHandler` leaves a
 * report in a spool folder when the process faults, aborts or traps, and `symbolizeCrashReport`
 * turns a parsed report into readable frames. Handler tests fork, so only the child crashes. The
 * parent then waits, checks that the child ended by the expected signal, and reads the one report
 * left in the spool. Each handler test makes its own `mkdtemp` folder and removes it at the end,
 * so no test sees another's reports.
 */
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "kit/PrivateFiles.h"
#include "platform/CrashHandler.h"
#include "platform/CrashReport.h"
#include "platform/CrashSymbolizer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompleteReport =
    "Tuckaway crash report 1\n"
    "signal 11 SIGSEGV\n"
    "code 1\n"
    "address 0x10\n"
    "pid 4242\n"
    "thread 4243 worker one\n"
    "time 1765700000\n"
    "build-id 5f0cab\n"
    "executable /opt/tuckaway/tuckaway\n"
    "frame 0x55d4c0a1b2c3\n"
    "frame 0x55d4c0a1b000\n"
    "map 55d4c0a00000-55d4c0b00000 r-xp 00001000 08:01 1234 /opt/tuckaway/tuckaway\n"
    "map 7f0000000000-7f0000001000 rw-p 00000000 00:00 0 \n"
    "map 7f0000001000-7f0000002000 r-xp 00000000 00:00 0 [vdso]\n"
    "map 7f0000002000-7f0000003000 r-xp 00000000 08:01 99 /usr/lib/a library with spaces.so\n"
    "end\n";

TEST(CrashReportReader, ReadsEveryFieldAndKeepsOnlyExecutableFileMappings) {
    auto r = platform::readCrashReport(kCompleteReport);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->signal, 11);
    EXPECT_EQ(r->signalName, "SIGSEGV");
    EXPECT_EQ(r->code, 1);
    EXPECT_EQ(r->address, 0x10u);
    EXPECT_EQ(r->pid, 4242);
    EXPECT_EQ(r->thread, 4243);
    EXPECT_EQ(r->threadName, "worker one");
    EXPECT_EQ(r->time, 1765700000);
    EXPECT_EQ(r->buildId, "5f0cab");
    EXPECT_EQ(r->executable, "/opt/tuckaway/tuckaway");
    EXPECT_EQ(r->frames, (std::vector<std::uint64_t>{0x55d4c0a1b2c3, 0x55d4c0a1b000}));
    // Two of the four mappings survive: the anonymous `rw-p` one and `[vdso]` are dropped, while
    // both file-backed `r-xp` ones are kept.
    ASSERT_EQ(r->mappings.size(), 2u);
    EXPECT_EQ(r->mappings[0].start, 0x55d4c0a00000u);
    // The offset field is read as hex, so `00001000` gives `0x1000`.
    EXPECT_EQ(r->mappings[0].offset, 0x1000u);
    EXPECT_EQ(r->mappings[1].path, "/usr/lib/a library with spaces.so");
    EXPECT_FALSE(r->truncated);
    // `summary()` joins the signal name and the faulting address in hex.
    EXPECT_EQ(r->summary(), "SIGSEGV at 0x10");
}

TEST(CrashReportReader, AReportCutShortIsReadAndMarked) {
    const std::string text = kCompleteReport;
    // `find` gives the start of the second frame line, and adding 10 keeps only `frame 0x55`. The
    // text therefore ends mid-line with no end line. That partial frame is dropped, so one frame
    // survives and the report is marked truncated.
    const std::string cut = text.substr(0, text.find("frame 0x55d4c0a1b000") + 10);  // mid-line
    auto r = platform::readCrashReport(cut);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->truncated);
    EXPECT_EQ(r->frames.size(), 1u);
}

TEST(CrashReportReader, RefusesMalformedReportsWithTheLine) {
    const std::string good = kCompleteReport;
    // Returns the good report with the first occurrence of `from` swapped for `to`. Each `from`
    // must occur, since `find` would give npos and `std::string::replace` throws on a position
    // past the end.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case {
        std::string text;
        std::string error;
    };
    // Errors are matched as substrings, so a line-numbered message is checked for both its line
    // and its reason. An address without `0x`, an upper-case build id, an escape sequence in the
    // thread name, an unknown field, a mapping whose end precedes its start, text after end, and a
    // bare map or frame line with no value are each refused.
    const Case cases[] = {
        {"", "empty"},
        {"Some other file\nsignal 11 SIGSEGV\nend\n", "line 1: not a crash report"},
        {"Tuckaway crash report 1\nend\n", "names no signal"},
        {replaced("signal 11", "signal 99"), "line 2: a bad signal number"},
        {replaced("address 0x10", "address 16"), "line 4: a bad address"},
        {replaced("frame 0x55d4c0a1b2c3", "frame 0xZZ"), "line 10: a bad frame address"},
        {replaced("build-id 5f0cab", "build-id 5F0CAB"), "a bad build id"},
        {replaced("thread 4243 worker one", "thread 4243 a\x1b[2Jb"), "control characters"},
        {replaced("code 1\n", "colour blue\n"), "an unknown field \"colour\""},
        {replaced("map 7f0000000000-7f0000001000", "map 7f0000001000-7f0000000000"), "a malformed mapping"},
        {good + "frame 0x1\n", "text after the end"},
        {"Tuckaway crash report 1\nsignal 11 SIGSEGV\nmap\nend\n", "line 3: a malformed mapping"},
        {"Tuckaway crash report 1\nsignal 11 SIGSEGV\nframe\nend\n", "line 3: a bad frame address"},
    };
    for (const auto& c : cases) {
        auto r = platform::readCrashReport(c.text);
        // The case text is printed on failure, to show which variant the reader wrongly accepted.
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
}

TEST(CrashReportReader, BoundsFramesAndSize) {
    std::string text = "Tuckaway crash report 1\nsignal 6 SIGABRT\n";
    // `i` runs from 0 through `kCrashReportMaxFrames` inclusive, so the text carries one frame
    // more than the limit, and the whole report is refused rather than cut down.
    for (std::size_t i = 0; i <= platform::kCrashReportMaxFrames; ++i) text += "frame 0x1000\n";
    auto r = platform::readCrashReport(text);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("too many frames"), std::string::npos);
    EXPECT_FALSE(platform::readCrashReport(std::string(platform::kCrashReportMaxBytes + 1, 'x')));
}

// Writes through address 16, so the report's faulting address is known (`0x10`). `noinline` keeps
// the function as its own frame, which lets the symbolizer name it at `#0`. The volatile pointer
// keeps the store from being optimised away.
[[gnu::noinline]] void crashReportTestFaultHere() {
    volatile int* volatile address = reinterpret_cast<int*>(std::uintptr_t{16});
    *address = 1;
}

// A breakpoint trap: the processor reports it after the instruction, so a
// handler that returned would let the program run on.
[[gnu::noinline]] void crashReportTestBreakpointHere() {
#if defined(__x86_64__) || defined(__i386__)
    // `int3` raises a breakpoint trap, delivered as SIGTRAP on x86.
    asm volatile("int3");
#elif defined(__aarch64__)
    // `brk #0` is the AArch64 breakpoint instruction, delivered as SIGTRAP.
    asm volatile("brk #0");
#else
    ::raise(SIGTRAP);
#endif
}

// Installs the handler on a spool folder of ours at `path` (made when
// missing); a link there is refused.
platform::Result<bool> crashReportTestInstall(const fs::path& path) {
    // `ec` receives the open error but is never read. The result of `installCrashHandler` alone
    // tells the caller whether the install took.
    std::error_code ec;
    return platform::installCrashHandler(kit::PrivateFolder::open(path, ec));
}

std::string crashReportTestRead(const fs::path& p) {
    std::ifstream in(p);
    // Reads the whole file through stream iterators. A file that cannot be opened yields an empty
    // string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The handler holds its folder open: a link put in the folder's place after
// it was installed receives nothing, and a link there before is refused.
TEST(CrashHandler, TheReportNeverGoesThroughALinkInTheFoldersPlace) {
    // `mkdtemp` rewrites the XXXXXX in place, so the template must be a mutable string passed
    // through `data()`. It returns null on failure.
    std::string tmpl = (fs::temp_directory_path() / "tk-crash-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const fs::path spool = fs::path(tmpl) / "spool";
    const fs::path other = fs::path(tmpl) / "other";
    fs::create_directories(other);
    fs::create_directory_symlink(other, fs::path(tmpl) / "linked");
    // A directory symlink given as the spool is refused before any child is forked.
    EXPECT_FALSE(crashReportTestInstall(fs::path(tmpl) / "linked"));
    const pid_t child = ::fork();
    if (child == 0) {
        // The child exits with a distinct code for each step that can go wrong (3 install, 5 link,
        // 4 survived the fault). The parent prints that code when the child was not killed by a
        // signal.
        if (!crashReportTestInstall(spool)) ::_exit(3);
        std::error_code ec;
        // Moves the installed spool aside and puts a link to `other` in its place. A report
        // written by path would land in `other`, while one written through the held folder lands
        // in `moved`.
        fs::rename(spool, fs::path(tmpl) / "moved", ec);
        fs::create_directory_symlink(other, spool, ec);
        if (ec) ::_exit(5);
        crashReportTestFaultHere();
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_TRUE(fs::is_empty(other));
    std::size_t reports = 0;
    // Adding the bool to a `size_t` counts the files whose extension is `.report`.
    for (const auto& e : fs::directory_iterator(fs::path(tmpl) / "moved")) reports += e.path().extension() == ".report";
    EXPECT_EQ(reports, 1u);
    fs::remove_all(tmpl);
}

// A child process installs the handler and faults; the parent reads what it
// left behind.
TEST(CrashHandler, AFaultLeavesAReportAndEndsTheProcessByTheSignal) {
    std::string tmpl = (fs::temp_directory_path() / "tk-crash-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const fs::path spool = fs::path(tmpl) / "spool";
    const pid_t child = ::fork();
    if (child == 0) {
        if (!crashReportTestInstall(spool)) ::_exit(3);
        crashReportTestFaultHere();
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The child must end by the original signal and not by an exit, so its parent sees the same
    // outcome as it would without the handler.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<fs::path> reports;
    for (const auto& e : fs::directory_iterator(spool)) reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].extension(), ".report");
    // A `find` result of 0 means the file name starts with `crash-`.
    EXPECT_EQ(reports[0].filename().string().find("crash-"), 0u);
    // Masking with `perms::all` drops the special bits, leaving exactly owner read and write
    // (0600).
    EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    auto report = platform::readCrashReport(crashReportTestRead(reports[0]));
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->address, 16u);
    EXPECT_EQ(report->pid, child);
    // The fault ran on the child's main thread, whose thread id equals the process id on Linux.
    EXPECT_EQ(report->thread, child);
    // The child is a fork of this test binary, so its build id and `/proc/self/exe` path are the
    // parent's as well.
    EXPECT_EQ(report->buildId, platform::executableBuildId());
    EXPECT_FALSE(report->buildId.empty());
    EXPECT_EQ(report->executable, fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(report->truncated);
    EXPECT_GE(report->frames.size(), 3u);

    // The next start names the frames from the same executable.
    const auto text = platform::symbolizeCrashReport(*report);
    EXPECT_NE(text.find("Crash: SIGSEGV (signal 11, code 1)\nFaulting address: 0x10\n"), std::string::npos) << text;
    // Cuts out the line that starts with `#0`. It must name the faulting function, so frame 0 is
    // the fault site.
    const auto first = text.find("#0 ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.substr(first, text.find('\n', first) - first).find("crashReportTestFaultHere"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("has changed since the crash"), std::string::npos);
    fs::remove_all(tmpl);
}

// An abort (an uncaught exception ends so), a fault on another thread and a
// breakpoint trap are reported as well, each with its own signal and thread,
// and each ends the process.
TEST(CrashHandler, AbortsAndOtherThreadsAreReportedToo) {
    struct Case {
        const char* name;
        int signal;
        bool otherThread;
    };
    // Each case gets its own loop pass, temporary folder and forked child. `Case` is copied by
    // value from the initializer list.
    for (const Case c : {Case{"abort", SIGABRT, false}, Case{"fault on a thread", SIGSEGV, true},
                         Case{"breakpoint", SIGTRAP, false}}) {
        std::string tmpl = (fs::temp_directory_path() / "tk-crash-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        const fs::path spool = fs::path(tmpl) / "spool";
        const pid_t child = ::fork();
        if (child == 0) {
            if (!crashReportTestInstall(spool)) ::_exit(3);
            if (c.otherThread) {
                std::thread worker([] {
                    ::pthread_setname_np(::pthread_self(), "crashworker");
                    crashReportTestFaultHere();
                });
                // `join` keeps the main thread waiting, so the fault on the worker is what ends
                // the process. The worker's name lets the report's thread name be checked.
                worker.join();
            } else if (c.signal == SIGTRAP) {
                crashReportTestBreakpointHere();
            } else {
                // `std::abort` raises SIGABRT.
                std::abort();
            }
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        std::vector<fs::path> reports;
        for (const auto& e : fs::directory_iterator(spool)) reports.push_back(e.path());
        ASSERT_EQ(reports.size(), 1u) << c.name;
        auto report = platform::readCrashReport(crashReportTestRead(reports[0]));
        ASSERT_TRUE(report) << report.error();
        EXPECT_EQ(report->signal, c.signal) << c.name;
        // Only the worker-thread case should report a thread id other than the process id.
        EXPECT_EQ(report->thread != child, c.otherThread) << c.name;
        if (c.otherThread) {
            EXPECT_EQ(report->threadName, "crashworker");
        }
        EXPECT_FALSE(report->frames.empty());
        fs::remove_all(tmpl);
    }
}

// A signal sent while the process ignored it would not have ended the
// process: it still does not, and leaves no report of a crash that was none.
TEST(CrashHandler, ASentSignalThatWasIgnoredLeavesNoReport) {
    std::string tmpl = (fs::temp_directory_path() / "tk-crash-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const fs::path spool = fs::path(tmpl) / "spool";
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGTRAP, SIG_IGN);
        if (!crashReportTestInstall(spool)) ::_exit(3);
        ::kill(::getpid(), SIGTRAP);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 4 shows that `kill` returned and the child ran on. Any end by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 4);
    // The spool exists because the install made it, and it must hold no report.
    EXPECT_TRUE(fs::is_empty(spool));
    fs::remove_all(tmpl);
}

TEST(CrashHandler, InstallingTwiceAndUninstallingRestoresTheEarlierAction) {
    std::string tmpl = (fs::temp_directory_path() / "tk-crash-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    // The action in place before either install is saved, so it can be compared after
    // uninstalling.
    struct sigaction before {};
    ::sigaction(SIGSEGV, nullptr, &before);
    ASSERT_TRUE(crashReportTestInstall(fs::path(tmpl) / "a"));
    // The second install takes folder `b`, and its folder is made.
    ASSERT_TRUE(crashReportTestInstall(fs::path(tmpl) / "b"));
    EXPECT_TRUE(platform::crashHandlerInstalled());
    EXPECT_TRUE(fs::is_directory(fs::path(tmpl) / "b"));
    platform::uninstallCrashHandler();
    EXPECT_FALSE(platform::crashHandlerInstalled());
    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    // A single uninstall brings back the action from before both installs, not the one the first
    // install set.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    fs::remove_all(tmpl);
}

TEST(CrashSymbolizer, AReportOfAnotherBuildSaysSoAndKeepsTheAddresses) {
    auto read = platform::readCrashReport(kCompleteReport);
    ASSERT_TRUE(read);
    auto report = &read.value();
    report->executable = fs::read_symlink("/proc/self/exe").string();
    report->buildId = "00";
    // Points the report at this test executable, with a build id unlike its own and one mapping at
    // offset 0 that covers both frames. The file is found, but its build differs.
    report->mappings = {{0x55d4c0a00000, 0x55d4c0b00000, 0, report->executable}};
    const auto text = platform::symbolizeCrashReport(*report);
    EXPECT_NE(text.find("The executable has changed since the crash"), std::string::npos) << text;
    // With the build differing, frames are printed as raw addresses: `#0`, padding, then the first
    // frame's address.
    EXPECT_NE(text.find("#0   0x55d4c0a1b2c3"), std::string::npos) << text;
    EXPECT_NE(text.find("Thread: 4243 \"worker one\"\n"), std::string::npos);
}

}  // namespace
