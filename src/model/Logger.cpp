#include "model/Logger.h"

#include <atomic>
#include <mutex>

#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/Thread.h"
#include "kit/UserDefaults.h"
#include "model/BundleInfo.h"

namespace tuckaway {

namespace {

constexpr std::string_view kCategoryNames[kLogCategoryCount] = {
    "accessibility", "applescript", "application", "audio",  "directory", "eventtap",
    "memory",        "network",     "notification", "observer", "overlay", "updater",
    "tuck",          "debug",       "secret",      "generic", "test",
};
static_assert(static_cast<std::size_t>(LogCategory::test) + 1 == kLogCategoryCount);

// The installed sink, replaced and read as a whole value. A short mutex rather
// than std::atomic<std::shared_ptr>: libstdc++ 12's atomic load releases its
// internal lock with relaxed order, which ThreadSanitizer reports as a race
// with a concurrent store. Only written lines read it; dropped lines never do.
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<platform::LogSink> sink;
};

SinkSlot& sinkSlot() {
    static SinkSlot slot;
    return slot;
}

std::atomic<bool> loggerRemoved{false};

// The "enableDebugLogs" setting as held for the rest of the run: -1 while
// lines follow the setting itself, else 0 or 1.
std::atomic<int> heldDebugLogs{-1};

bool debugLogsOn() {
    const int held = heldDebugLogs.load();
    return held >= 0 ? held == 1 : kit::UserDefaults::standard().boolForKey("enableDebugLogs");
}

// The sink to write to; installs the default sink on first use.
std::shared_ptr<platform::LogSink> currentSink() {
    auto& slot = sinkSlot();
    {
        std::lock_guard lock(slot.mutex);
        if (slot.sink) return slot.sink;
    }
    // Made outside the lock; whoever installs first wins.
    std::shared_ptr<platform::LogSink> made = platform::makeDefaultLogSink();
    std::lock_guard lock(slot.mutex);
    if (!slot.sink) slot.sink = std::move(made);
    return slot.sink;
}

std::string subsystem() {
    auto identifier = kit::Bundle::main().bundleIdentifier();
    if (!identifier || identifier->empty()) return "-";
    return std::move(*identifier);
}

}  // namespace

std::string_view rawValue(LogCategory category) {
    const auto index = static_cast<std::size_t>(category);
    return index < kLogCategoryCount ? kCategoryNames[index] : std::string_view{};
}

std::string_view Logger::fileName(std::string_view file) {
    while (file.size() > 1 && file.back() == '/') file.remove_suffix(1);
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos && file.size() > 1) {
        file.remove_prefix(slash + 1);
    }
    // A leading dot starts a name, not an extension.
    if (const auto dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
    return file;
}

void Logger::setSink(std::shared_ptr<platform::LogSink> sink) {
    auto& slot = sinkSlot();
    std::lock_guard lock(slot.mutex);
    // The old sink is released after the lock, in the caller's frame.
    slot.sink.swap(sink);
}

std::shared_ptr<platform::LogSink> Logger::sink() { return currentSink(); }

void Logger::holdDebugLogsSetting() {
    heldDebugLogs.store(kit::UserDefaults::standard().boolForKey("enableDebugLogs") ? 1 : 0);
}

void Logger::followDebugLogsSetting() { heldDebugLogs.store(-1); }

void Logger::log(LogCategory category, std::string_view message, LogType type, std::string_view file,
                 std::string_view function, std::int64_t line) const noexcept {
    try {
        // Read anew for every line, so that a change applies to the next one
        // (unless the quit holds it).
        const bool debugLogs = debugLogsOn();
        const bool isErrorOrFault = type == LogType::error || type == LogType::fault;

        bool isPrivate = category == LogCategory::secret;
        if (!debugLogs) {
            if (!isErrorOrFault) return;
            isPrivate = true;
        }
        if (!isBetaBuild() && isPrivate) return;

        platform::LogEntry entry;
        entry.subsystem = subsystem();
        entry.category = std::string(rawValue(category));
        entry.level = type;
        entry.isPrivate = isPrivate;
        entry.format = std::string(isPrivate ? platform::kPrivateLogFormat : platform::kPublicLogFormat);
        entry.arguments = {kit::threadLabel(), std::string(fileName(file)), std::string(function),
                           std::to_string(line), std::string(message)};
        const auto clock = kit::clock();
        entry.time = clock->now();
        entry.date = clock->currentDate();
        currentSink()->write(entry);
    } catch (...) {
        // Logging never fails its caller.
    }
}

Logger* logger() noexcept {
    static Logger instance;
    return loggerRemoved.load(std::memory_order_relaxed) ? nullptr : &instance;
}

void setLoggerPresentForTesting(bool present) noexcept {
    loggerRemoved.store(!present, std::memory_order_relaxed);
}

bool isBetaBuild() {
    // Only an ASCII 'B' lower-cases to 'b', so this equals lower-casing first.
    return bundleVersion().find_first_of("bB") != std::string::npos;
}

}  // namespace tuckaway
