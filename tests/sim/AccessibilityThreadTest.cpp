#include <gtest/gtest.h>

#include <thread>

#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

using platform::AXError;

class AccessibilityThreadTest : public DesktopFixture {};

// The title-bar test reads on a tap's thread; writes from such a thread wait
// for the main thread, which makes every change.
TEST_F(AccessibilityThreadTest, ReadsFromAnotherThreadAndWritesWaitForTheMainThread) {
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    auto w = windowElement(notes);
    std::optional<std::string> title;
    std::optional<kit::Point> position;
    AXError written = AXError::failure;
    kit::activity::acquire();  // the thread's unit, so the main loop waits for it
    std::thread t([&] {
        title = w.title().optional();
        written = w.setAttribute(platform::kAXPositionAttribute, kit::Point{5, 6});
        position = w.pointAttribute(platform::kAXPositionAttribute).optional();
        kit::activity::release();
    });
    time_.settle();
    t.join();
    EXPECT_EQ(title, "Notes.txt");
    EXPECT_EQ(written, AXError::success);
    EXPECT_EQ(position, (kit::Point{5, 6}));
}

}  // namespace
}  // namespace simtest
