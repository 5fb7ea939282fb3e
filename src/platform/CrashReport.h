#pragma once
// A crash report as the crash handler writes it (see CrashHandler.h), read
// back at the next start. The text is outside input (a file anyone could have
// put into the spool): the reader checks every line and keeps to bounds.
//
// The format, one field per line:
//   Tuckaway crash report 1
//   signal 11 SIGSEGV
//   code 1
//   address 0x10
//   pid 4242
//   thread 4242 tuckaway
//   time 1765700000
//   build-id 5f0c…            (hexadecimal; may be empty)
//   executable /path/to/program
//   frame 0x55d4c0a1b2c3      (innermost first, at most 256)
//   map <a line of /proc/self/maps>   (at most 8192)
//   end
// A report without "end" was cut short; it is read and marked truncated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform {

// One executable mapping of the crashed process.
struct CrashMapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t offset = 0;
    std::string path;
};

struct CrashReport {
    int signal = 0;
    std::string signalName;
    int code = 0;
    std::uint64_t address = 0;
    long long pid = 0;
    long long thread = 0;
    std::string threadName;
    long long time = 0;  // seconds since 1970
    std::string buildId;
    std::string executable;
    std::vector<std::uint64_t> frames;
    std::vector<CrashMapping> mappings;  // executable mappings with a path only
    bool truncated = false;

    // "SIGSEGV at 0x10"
    std::string summary() const;
};

inline constexpr std::size_t kCrashReportMaxBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kCrashReportMaxFrames = 256;
inline constexpr std::size_t kCrashReportMaxMappings = 8192;

// Parses a report; fails with the line and the reason.
Result<CrashReport> readCrashReport(std::string_view text);

}  // namespace platform
