#pragma once
// The kit's diagnostic lines (kit/Diagnostics.h), kept while the object
// lives, from any thread; the handler is taken away when it goes.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kit/Diagnostics.h"

namespace testsupport {

class DiagnosticLines {
public:
    DiagnosticLines() {
        kit::setDiagnosticHandler([this](std::string line) {
            std::lock_guard hold(mutex_);
            lines_.push_back(std::move(line));
        });
    }
    ~DiagnosticLines() { kit::setDiagnosticHandler({}); }
    DiagnosticLines(const DiagnosticLines&) = delete;
    DiagnosticLines& operator=(const DiagnosticLines&) = delete;

    // The lines so far.
    std::vector<std::string> lines() {
        std::lock_guard hold(mutex_);
        return lines_;
    }
    // The lines so far, forgotten.
    std::vector<std::string> taken() {
        std::lock_guard hold(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace testsupport
