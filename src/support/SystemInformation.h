#pragma once
// The system-information text that goes with feedback and crash reports and
// that the information window shows: kernel values, the system's version, the
// user's locale, the integrity-protection status and the hardware and display
// report (its serial-number lines removed), in a fixed order.
//
//   System Version = 10.15.7 (19H15)
//   Kernel Version = Darwin 19.6.0
//   Architecture = x86_64
//   64 Bit CPU = Yes
//   Language = en_US
//   <the status tool's output, unchanged>
//   Processor = <brand>
//   <empty line>
//   <the hardware report>
//
// Nothing is cached: every call reads the values and runs both tools again.
// Main thread.

#include <string>
#include <string_view>

#include "platform/SystemInfo.h"
#include "platform/System.h"

namespace tuckaway {

inline constexpr const char* kCsrutilPath = "/usr/bin/csrutil";
inline constexpr const char* kSystemProfilerPath = "/usr/sbin/system_profiler";

// The text through the application's platform; empty when there is none.
std::string systemInfo();
// The text from the given services. Empty when any kernel value cannot be
// read (logged as "Sysctl failed: …"); no tool runs then.
std::string systemInfo(platform::SystemInfo& info, const platform::OperatingSystemVersion& version);

// The status tool's output ("csrutil status"); empty when it cannot be
// started. Bytes that are not UTF-8 become U+FFFD.
std::string csrutilStatus(platform::SystemInfo& info);
// The hardware and display report without its serial-number lines.
std::string systemProfilerReport(platform::SystemInfo& info);

// Removes every line that holds "Serial Number" (any indentation, also
// "Display Serial Number", also a last line without its line feed), whole
// with its line feed; the other lines stay as they are.
std::string removeSerialNumberLines(std::string_view report);

}  // namespace tuckaway
