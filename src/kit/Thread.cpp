/*
 * Keeps per-thread facts in thread-local strings: a thread's own name and the label of the queue
 * it serves, each set and read only by that thread. threadLabel() picks the first that applies:
 * "main", the name, a queue label that is valid UTF-8, or the pthread handle printed as a pointer.
 */
#include "kit/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

namespace kit {

namespace {
thread_local std::string tlThreadName;
thread_local std::string tlQueueLabel;

// Reads a lead byte to learn how many continuation bytes follow (0 to 3), then checks each has the
// 10xxxxxx form. Lead bytes 0x80 to 0xC1 and above 0xF4 are refused. A sequence cut off by the end
// of the string fails. Example: "é" is C3 A9, so n = 1, A9 & 0xC0 = 0x80, and i moves to 2.
bool isValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        if (c < 0x80) n = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2) n = 1;
        else if ((c & 0xF0) == 0xE0) n = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4) n = 3;
        else return false;
        for (size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n + 1;
    }
    return true;
}
}  // namespace

// On Linux the main thread's kernel thread id equals the process id, so no stored state is needed.
bool isMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

std::string threadLabel() {
    if (isMainThread()) return "main";
    if (!tlThreadName.empty()) return tlThreadName;
    if (!tlQueueLabel.empty() && isValidUtf8(tlQueueLabel)) return tlQueueLabel;
    return fmt::format("{}", reinterpret_cast<const void*>(pthread_self()));
}

void setCurrentThreadName(std::string name) { tlThreadName = std::move(name); }
std::string currentThreadName() { return tlThreadName; }
std::string currentQueueLabel() { return tlQueueLabel; }
void setCurrentQueueLabel(std::string label) { tlQueueLabel = std::move(label); }

}  // namespace kit
