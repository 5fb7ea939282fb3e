#pragma once
// For tests of the program's end (kit/ProgramEnd.h), each case in a process
// of its own (a death test in the "threadsafe" style): the case's process
// says what it saw on stderr, and ends through ProgramEnd::finish() as
// main() does; the parent matches what was said.

#include <gmock/gmock.h>

#include <chrono>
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

// Says on stderr when the case's end began, on the steady clock (the
// machine's monotonic clock, the same in every process).
inline void sayTheEndBegins() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "the end begins at %lld ns\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

// The case's process said when its end began (sayTheEndBegins()), and it
// had ended less than `seconds` later: the parent reads the clock once the
// process has ended, so the time measured is, if anything, longer.
MATCHER_P(EndedWithin, seconds, "") {
    const std::string& text = arg;
    const auto at = text.find("the end begins at ");
    if (at == std::string::npos) {
        *result_listener << "the process did not say when its end began";
        return false;
    }
    const long long began = std::atoll(text.c_str() + at + 18);
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const double took = static_cast<double>(now - began) / 1e9;
    *result_listener << "the end took " << took << " s";
    return took < seconds;
}

// Nothing a sanitizer says.
inline auto noSanitizerReport() {
    using ::testing::HasSubstr;
    using ::testing::Not;
    return ::testing::AllOf(Not(HasSubstr("Sanitizer")), Not(HasSubstr("runtime error")));
}

}  // namespace testsupport
