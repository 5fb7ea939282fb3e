#pragma once
// Identifiers shared by the platform services.

#include <sys/types.h>

#include <cstdint>

namespace platform {

// Returned when an observer or handler is added; 0 is never handed out, so it
// can stand for "none". Removing an unknown or already removed id does nothing.
using ObserverId = std::uint64_t;

// A window of the window server (every process's windows, ours included). 0 is
// no window. Numbers are never reused while the process runs.
using WindowNumber = std::uint32_t;
inline constexpr WindowNumber kNullWindow = 0;

// A desktop space. 0 stands for "every space": a window on space 0 (the menu
// bar, the Dock) shows on whichever space is current.
using SpaceId = std::uint64_t;
inline constexpr SpaceId kAllSpaces = 0;

// Process ids are the platform's (pid_t, signed 32-bit). On the simulated
// desktop our own process has the id the desktop gives it, which need not be
// the host's getpid(): ask System::processIdentifier().

}  // namespace platform
