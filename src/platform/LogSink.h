#pragma once
// The log sink: where the application's log lines go. The logger decides
// whether a line is written and in which form; a sink only stores or forwards
// what it is given. Every sink renders through renderLogMessage(), which puts
// "<private>" in place of every private argument, so no sink can write a
// private argument in clear text.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace platform {

// The level of a line. The raw values are those of the unified log's types.
enum class LogLevel : std::uint8_t {
    debug = 0x02,
    info = 0x01,
    default_ = 0x00,
    error = 0x10,
    fault = 0x11,
};

// "Debug", "Info", "Default", "Error", "Fault".
std::string_view logLevelName(LogLevel level);

// The two forms of a line's format: five placeholders, each marked public or
// private. A placeholder that is not marked "public" is rendered as private.
inline constexpr std::string_view kPublicLogFormat =
    "[%{public}@] %{public}@ %{public}@ [%{public}@] > %{public}@";
inline constexpr std::string_view kPrivateLogFormat =
    "[%{private}@] %{private}@ %{private}@ [%{private}@] > %{private}@";

inline constexpr std::string_view kRedacted = "<private>";

struct LogEntry {
    std::string subsystem;  // the bundle identifier, or "-"
    std::string category;
    LogLevel level = LogLevel::default_;
    std::string format{kPublicLogFormat};
    // Thread label, file name, function, line number, message.
    std::array<std::string, 5> arguments;
    // A private entry has every argument redacted, whatever its format says.
    bool isPrivate = false;
    double time = 0;  // seconds on the process clock
    kit::Date date;   // calendar date of `time`
};

// The written line of an entry: the format with each "%{public}@" replaced by
// its argument and every other placeholder ("%{private}@", "%@", ...) by
// "<private>"; with isPrivate set every placeholder is "<private>". Arguments
// are inserted as they stand and never read as format text. Placeholders
// beyond the fifth argument render as "<private>"; "%%" renders as "%".
std::string renderLogMessage(const LogEntry& entry);

// "2001-01-01 00:00:00.000" (UTC) for a calendar date.
std::string formatLogDate(kit::Date date);

// A destination for log lines. write() may be called from any thread at once
// and never throws.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry& entry) noexcept = 0;
};

// The sink for the program: the systemd journal when its socket
// (/run/systemd/journal/socket) is writable, else standard error.
std::shared_ptr<LogSink> makeDefaultLogSink();

}  // namespace platform
