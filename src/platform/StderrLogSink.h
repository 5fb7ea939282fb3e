#pragma once
// A log sink that writes one line per entry to standard error (or to another
// stream): date, subsystem, category, level, then the rendered line. Control
// characters in the line are escaped, so a message can never start a line of
// its own.

#include <cstdio>

#include "platform/LogSink.h"

namespace platform {

class StderrLogSink final : public LogSink {
public:
    // `out` is not owned and must outlive the sink.
    explicit StderrLogSink(std::FILE* out = stderr) : out_(out) {}

    void write(const LogEntry& entry) noexcept override;

    // The text written for an entry, newline included.
    static std::string formatLine(const LogEntry& entry);

private:
    std::FILE* out_;
};

}  // namespace platform
