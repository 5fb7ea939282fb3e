// Arbitrary bytes through the crash-report reader (a report in the spool is
// outside input) and, when they are accepted, through the symboliser, which
// opens only the executable mappings the report names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/CrashReport.h"
#include "platform/CrashSymbolizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto report = platform::readCrashReport(text);
    if (!report) {
        if (report.error().empty()) std::abort();
        return 0;
    }
    if (report->frames.size() > platform::kCrashReportMaxFrames) std::abort();
    if (report->mappings.size() > platform::kCrashReportMaxMappings) std::abort();
    for (const auto& m : report->mappings)
        if (m.end < m.start || m.path.empty() || m.path.front() != '/') std::abort();
    // Naming frames over files of this machine: only small reports, so that
    // the harness stays quick.
    if (report->mappings.size() <= 4) {
        const auto named = platform::symbolizeCrashReport(*report);
        if (named.find("Frames:\n") == std::string::npos) std::abort();
    }
    return 0;
}
