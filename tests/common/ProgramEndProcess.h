#pragma once
// For tests of the program's end (kit/ProgramEnd.h), each case in a process
// of its own (a death test in the "threadsafe" style): the case's process
// says what it saw on stderr, and ends through ProgramEnd::finish() as
// main() does; the parent matches what was said.

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/ProgramEnd.h"

namespace testsupport {

// The line of an end that left a thread behind, without the exit clean-up.
inline constexpr const char* kEndWithoutCleanUp = "The program ends without its libraries' clean-up";
// The line the exit clean-up (where the libraries' own runs) says.
inline constexpr const char* kExitCleanUpRan = "exit clean-up ran";

inline void sayOnStderr(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Ends the case's process as main() does, the exit clean-up saying that it ran.
[[noreturn]] inline void endProcessAsMainDoes(int status, double limitSeconds) {
    std::atexit([] { sayOnStderr(kExitCleanUpRan); });
    std::exit(kit::ProgramEnd::finish(status, limitSeconds));
}

// Nothing a sanitizer says.
inline auto noSanitizerReport() {
    using ::testing::HasSubstr;
    using ::testing::Not;
    return ::testing::AllOf(Not(HasSubstr("Sanitizer")), Not(HasSubstr("runtime error")));
}

}  // namespace testsupport
