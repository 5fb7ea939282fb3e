#pragma once
// The application's logger. Every line names a category, a level, a message
// and the place it was written (file, function, line); the logger decides from
// the "enableDebugLogs" setting (or the value a quit held of it:
// holdDebugLogsSetting), the level, the category and whether the build is a
// beta build whether the line is written, and in public or private form.
//
// Call sites use TKLOG, which tests that `logger()` exists before it builds the
// message:
//     TKLOG(LogCategory::eventtap, LogType::error, "Failed to create event tap");
//     TKLOG(LogCategory::tuck, LogType::info, fmt::format("windows: {}", n));

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/LogSink.h"

namespace tuckaway {

// The category under which a line is filed; the raw value is its string.
enum class LogCategory : std::uint8_t {
    accessibility,
    applescript,
    application,
    audio,
    directory,
    eventtap,
    memory,
    network,
    notification,
    observer,
    overlay,
    updater,
    tuck,
    debug,
    secret,
    generic,
    test,
};

inline constexpr std::size_t kLogCategoryCount = 17;

// "accessibility", "applescript", ... "test".
std::string_view rawValue(LogCategory category);

// The level of a line: debug, info, default_, error, fault.
using LogType = platform::LogLevel;

class Logger {
public:
    // Writes one line, or drops it; never fails. Any thread.
    // `file` is the caller's source path, `function` its function name.
    void log(LogCategory category, std::string_view message, LogType type, std::string_view file,
             std::string_view function, std::int64_t line) const noexcept;

    // Installs the sink that lines are written to (start-up; any thread).
    // Without one, the first written line installs platform::makeDefaultLogSink().
    static void setSink(std::shared_ptr<platform::LogSink> sink);
    static std::shared_ptr<platform::LogSink> sink();

    // The last path component of `file` without its extension.
    static std::string_view fileName(std::string_view file);

    // Holds the "enableDebugLogs" setting as it is now for the rest of the
    // run: every later line follows the held value, whatever the setting
    // becomes. The quit holds it before it removes the debug switches (so
    // that the next launch starts without them): the lines of this run's
    // end — a feedback mail that the end cuts short among them — are then
    // written as the person had chosen. Any thread.
    static void holdDebugLogsSetting();
    // Lines follow the setting again (a launch). Any thread.
    static void followDebugLogsSetting();
};

// The process-wide logger, created on first use (thread-safe). Call sites test
// it before they build a message; it is absent only while a test removes it.
Logger* logger() noexcept;

// Removes (false) or brings back (true) the process-wide logger, for the test
// of the call-site convention.
void setLoggerPresentForTesting(bool present) noexcept;

// True when the bundle version, lower-cased, contains "b" (1.4b2, 1.4B2).
// Read from the main bundle on every call.
bool isBetaBuild();

}  // namespace tuckaway

// Logs `message` (anything convertible to std::string_view) in `category` at
// `type`, with this call site's file, function and line. The message is not
// evaluated when there is no logger.
#define TKLOG(category, type, message) TKLOG_AT(category, type, __func__, message)

// The same with an explicit function name.
#define TKLOG_AT(category, type, function, message)                                         \
    do {                                                                                    \
        if (const ::tuckaway::Logger* tkLogger_ = ::tuckaway::logger()) {                   \
            tkLogger_->log((category), (message), (type), __FILE__, (function), __LINE__); \
        }                                                                                   \
    } while (false)

// The creation and release markers that objects write from their constructors
// and destructors: "✓" at info in the category memory.
#define TKLOG_INIT() TKLOG(::tuckaway::LogCategory::memory, ::tuckaway::LogType::info, "\u2713")
#define TKLOG_DEINIT() TKLOG_AT(::tuckaway::LogCategory::memory, ::tuckaway::LogType::info, "deinit", "\u2713")
