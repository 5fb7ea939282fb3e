// The test programs' main: the tests run, then the process ends as the
// tuckaway program does. Every thread of ours (queues left running, a
// transfer still under way) is ended and waited for before main returns, so
// that no thread meets the libraries' exit clean-up or LeakSanitizer's
// stop of the world at exit.

#include <gtest/gtest.h>

#include "kit/ProgramEnd.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    return kit::ProgramEnd::finish(status);
}
