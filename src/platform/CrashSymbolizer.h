#pragma once
// Names the frames of a crash report: the function, the offset into it and,
// where debug information is at hand, the source file and line (elfutils
// libdw over the mapped files the report lists). The result is the readable
// text sent with the report.
//
// Main thread (or any one thread at a time).

#include <string>

#include "platform/CrashReport.h"

namespace platform {

// The report as text: the crash, the thread, the build, then one line per
// frame ("#0  0x55d4c0a1b2c3 tuckaway::f()+0x12 (File.cpp:42) in /path").
// Frames that cannot be named keep their address and module. When the
// executable's build id no longer matches the report's, the text says so.
std::string symbolizeCrashReport(const CrashReport& report);

}  // namespace platform
