// The same script gives the same dump, byte for byte, on every run.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/ScriptRunner.h"
#include "driver/Session.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "common/VirtualTime.h"

namespace {

// Exercises input through the delivery thread, later deliveries, launching,
// screens and spaces, then dumps everything.
constexpr const char* kScript = R"(
defaults write -g AppleActionOnDoubleClick "Minimize"
click Finder/Documents
double-click TextEdit/Letter.rtf with opt
drag Books/Moby-Dick to 1700,700
right-click Stickies#1 at content
key cmd+n
pointer 10,10
app launch Messages
wait 0.3
window minimize TextEdit/Notes.txt
window open Books "Chapter 2" 1600,100,500,400
window retitle Books#1 "Chapter Two"
wait 0.05
window restore-from-dock TextEdit/Notes.txt
screen add -1024,0,1024,768
app hide Finder
space switch 2
switcher show Messages
app quit Stickies
wait 0.5
answer OK suppress
dump
)";

// Each run builds everything afresh (virtual clock, temporary home, defaults, desktop and
// session), so nothing from the first run can reach the second.
std::string runOnce() {
    testsupport::VirtualTime time;
    kittest::TempFolder home;
    kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
    std::ostringstream out, err;
    {
        driver::Session session(sim::Desktop::create(sim::defaultDesktop()), out);
        driver::ScriptRunner runner(session, out, err);
        EXPECT_EQ(runner.runText(kScript, "repeat.tk"), 0) << err.str();
    }
    // The session and runner are gone before the clock is settled, the same order the fixture's
    // TearDown uses.
    time.settle();
    return out.str();
}

TEST(RepeatableDump, SameScriptSameBytes) {
    auto first = runOnce();
    auto second = runOnce();
    // The output must not be empty, and it must hold the retitled window, so two empty or
    // cut-short dumps cannot pass by matching each other.
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("\"Chapter Two\""), std::string::npos);
    EXPECT_EQ(first, second);
}

}  // namespace
