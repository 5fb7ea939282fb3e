#pragma once
// A log sink that sends each entry to the systemd journal, with the rendered
// (redacted) line as MESSAGE and fields for subsystem, category and priority.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/LogSink.h"

namespace platform {

class JournalLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) noexcept override;

    // The journal fields sent for an entry, each "NAME=value":
    // MESSAGE (the rendered line), PRIORITY (syslog level), SUBSYSTEM, CATEGORY.
    static std::vector<std::string> fields(const LogEntry& entry);

    // The syslog priority of a level: fault 2, error 3, default 5, info 6, debug 7.
    static int priority(LogLevel level);
};

inline constexpr const char* kJournalSocketPath = "/run/systemd/journal/socket";

// The journal sink when `journalSocket` is writable, else a sink writing to
// standard error. (The journal library reports success even when no journal
// is running, so the socket is checked first.)
std::shared_ptr<LogSink> makeDefaultLogSink(const std::filesystem::path& journalSocket);

}  // namespace platform
