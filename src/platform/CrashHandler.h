#pragma once
// The crash handler: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP) it writes a report into a spool folder, then the signal
// ends the process by its default action, every time (a breakpoint trap too,
// though returning from it would run on). A report is written only for a
// signal that ends the process: one sent by a process while the signal was
// ignored before installation is ignored still, with no report.
//
// The handler runs on an alternate signal stack of its own (a stack overflow
// still gets a report) and uses async-signal-safe calls only: it formats into
// a fixed buffer, writes with write(2), walks the crashing thread's frames with
// libunwind from the signal context, and copies /proc/self/maps so that the
// next start can symbolise the frames (CrashReportReader, CrashSymbolizer).
// Everything it needs (the folder, the build id, the executable's path) is
// prepared when it is installed.
//
// A report is written as "crash-<time>-<pid>.tmp" and renamed to
// "crash-<time>-<pid>.report" when complete; a report cut short by a second
// fault stays a ".tmp" file and is read all the same.
//
// Threads: install and uninstall from one thread (start-up, tests). The
// handler itself may run on any thread.

#include <filesystem>
#include <string>

#include "kit/PrivateFiles.h"
#include "platform/Result.h"

namespace platform {

// Installs the handler for the whole process, writing into the spool, a
// folder of ours held open (kit/PrivateFiles.h): the handler keeps its own
// descriptor of it, so a link put in the folder's place later receives
// nothing. Installing again moves it to the new folder.
Result<bool> installCrashHandler(const kit::PrivateFolder& spool);
// Restores the signal actions that were in place before installation.
void uninstallCrashHandler();
bool crashHandlerInstalled();

// The GNU build id of the running executable as lower-case hexadecimal;
// empty when it has none.
std::string executableBuildId();

}  // namespace platform
