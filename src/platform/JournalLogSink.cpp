// Without this the journal library records this file and line as the origin
// of every entry.
#define SD_JOURNAL_SUPPRESS_LOCATION 1

#include "platform/JournalLogSink.h"

#include <sys/uio.h>
#include <unistd.h>

#include <systemd/sd-journal.h>

#include "platform/StderrLogSink.h"

namespace platform {

int JournalLogSink::priority(LogLevel level) {
    switch (level) {
    case LogLevel::fault: return 2;     // LOG_CRIT
    case LogLevel::error: return 3;     // LOG_ERR
    case LogLevel::default_: return 5;  // LOG_NOTICE
    case LogLevel::info: return 6;      // LOG_INFO
    case LogLevel::debug: return 7;     // LOG_DEBUG
    }
    return 5;
}

std::vector<std::string> JournalLogSink::fields(const LogEntry& entry) {
    std::vector<std::string> out;
    out.reserve(4);
    out.push_back("MESSAGE=" + renderLogMessage(entry));
    out.push_back("PRIORITY=" + std::to_string(priority(entry.level)));
    out.push_back("SUBSYSTEM=" + entry.subsystem);
    out.push_back("CATEGORY=" + entry.category);
    return out;
}

void JournalLogSink::write(const LogEntry& entry) noexcept {
    try {
        const std::vector<std::string> f = fields(entry);
        std::vector<iovec> iov(f.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            iov[i].iov_base = const_cast<char*>(f[i].data());
            iov[i].iov_len = f[i].size();
        }
        // Values are passed with their lengths, never as format text.
        sd_journal_sendv(iov.data(), static_cast<int>(iov.size()));
    } catch (...) {
        // Logging never fails its caller.
    }
}

std::shared_ptr<LogSink> makeDefaultLogSink(const std::filesystem::path& journalSocket) {
    if (::access(journalSocket.c_str(), W_OK) == 0) return std::make_shared<JournalLogSink>();
    return std::make_shared<StderrLogSink>();
}

std::shared_ptr<LogSink> makeDefaultLogSink() { return makeDefaultLogSink(kJournalSocketPath); }

}  // namespace platform
