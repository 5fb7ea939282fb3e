/*
 * Collects log lines in memory under one mutex: write() renders an entry into a CapturedLogLine
 * before taking the lock, and lines() hands back a whole copy, so a caller never holds a reference
 * into the shared vector.
 */
#include "platform/CapturingLogSink.h"

namespace platform {

void CapturingLogSink::write(const LogEntry& entry) noexcept {
    try {
        // The rendering and string copies happen outside the lock, so a slow render never blocks
        // readers or other writers.
        CapturedLogLine line{entry.subsystem, entry.category, entry.level, entry.isPrivate,
                             renderLogMessage(entry), entry.time, entry.date};
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    } catch (...) {
        // Logging never fails its caller.
    }
}

std::vector<CapturedLogLine> CapturingLogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t CapturingLogSink::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace platform
