#pragma once
// A log sink that keeps what it is given in memory, for tests and for the
// program's state dump. It keeps only the rendered (redacted) line of each
// entry, never the entry's arguments.

#include <mutex>
#include <string>
#include <vector>

#include "platform/LogSink.h"

namespace platform {

struct CapturedLogLine {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::default_;
    bool isPrivate = false;
    std::string message;  // renderLogMessage() of the entry
    double time = 0;
    kit::Date date;
};

class CapturingLogSink final : public LogSink {
public:
    void write(const LogEntry& entry) noexcept override;

    // A copy of the lines kept so far, in the order they were written.
    std::vector<CapturedLogLine> lines() const;
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<CapturedLogLine> lines_;
};

}  // namespace platform
