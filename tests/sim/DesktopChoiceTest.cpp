#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/OwnWindow.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

using platform::ActivationPolicy;

// When the turn passes without the person choosing (a space switch, the
// active application hidden or quitting), the desktop brings forward the
// application last active on the space while it shows a window there (of
// any policy but prohibited), else the owner of the front-most window there
// at the normal level that stays on screen.
class DesktopChoiceTest : public DesktopFixture {
protected:
    static constexpr pid_t kLeaver = 500, kLast = 501, kFront = 502, kBehind = 503;

    enum class Way { spaceSwitch, hide, quit };
    // What stands in front of every other window on space 1.
    enum class Front {
        normal,    // a window of kFront at the normal level
        floating,  // a window of kFront above the normal level
        panel,     // a panel of kFront at the normal level
        hiding,    // a window of ours, put away as we hear that kLeaver hid or quit
    };

    static sim::Application application(pid_t pid, std::string name) {
        sim::Application a;
        a.pid = pid;
        a.name = name;
        a.bundleIdentifier = "com.example." + name;
        a.bundlePath = "/Applications/" + name + ".app";
        return a;
    }

    // Space 1 holds, front to back: kFront's window (unless ours stands
    // there), kBehind's, kLast's (or that one is on space 2), kLeaver's.
    void startScene(Front front, bool lastShowsOnSpace1) {
        sim::DesktopDescription d;
        d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 1440, 900), {}, 1, "Screen"});
        d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
        for (auto [pid, name] : {std::pair{kLeaver, "Leaver"}, {kLast, "Last"}, {kFront, "Front"}, {kBehind, "Behind"}})
            d.applications.push_back(application(pid, name));
        auto add = [&](platform::WindowNumber n, pid_t pid, const char* title, kit::Rect frame, platform::SpaceId space) {
            auto w = makeWindow(n, pid, title, frame);
            w.space = space;
            return w;
        };
        if (front != Front::hiding) {
            auto w = add(1, kFront, "Front", {100, 100, 400, 300}, 1);
            if (front == Front::floating) w.level = platform::kFloatingWindowLevel;
            if (front == Front::panel) w.subrole = "AXFloatingWindow";
            d.windows.push_back(w);
        }
        d.windows.push_back(add(2, kBehind, "Behind", {150, 150, 400, 300}, 1));
        d.windows.push_back(add(3, kLast, "Last", {200, 200, 400, 300}, lastShowsOnSpace1 ? 1 : 2));
        d.windows.push_back(add(4, kLeaver, "Leaver", {250, 250, 400, 300}, 1));
        d.activePid = kBehind;
        start(std::move(d));
        if (front == Front::hiding) {
            platform::OwnWindowConfiguration c;
            c.frame = {100, 500, 400, 300};  // bottom-left
            ours_ = platform_->windowServer->createWindow(c);
            ours_->orderFront();
            observer_ = platform_->workspace->addObserver("", [this](const platform::WorkspaceNotification& n) {
                const bool leaves = n.name == platform::kDidHideApplicationNotification ||
                                    n.name == platform::kDidTerminateApplicationNotification;
                if (leaves && n.application && n.application->processIdentifier() == kLeaver) ours_->orderOut();
            });
        }
    }

    void setPolicies(ActivationPolicy policy) {
        auto l = desktop_->lock();
        desktop_->app(kLast)->policy = policy;
        desktop_->app(kFront)->policy = policy;
    }

    pid_t active() {
        auto l = desktop_->lock();
        return desktop_->activePid();
    }

    std::shared_ptr<platform::OwnWindow> ours_;
    std::optional<platform::ObserverId> observer_;
};

TEST_F(DesktopChoiceTest, TheLastActiveApplicationThatShowsAWindowElseTheFrontWindowAtTheNormalLevel) {
    const char* wayNames[] = {"space switch", "hide", "quit"};
    const char* frontNames[] = {"normal", "floating", "panel", "hiding"};
    const char* policyNames[] = {"regular", "accessory", "prohibited"};
    for (Way way : {Way::spaceSwitch, Way::hide, Way::quit})
        for (bool lastShows : {true, false})
            for (ActivationPolicy policy :
                 {ActivationPolicy::regular, ActivationPolicy::accessory, ActivationPolicy::prohibited})
                for (Front front : {Front::normal, Front::floating, Front::panel, Front::hiding}) {
                    SCOPED_TRACE(std::string(wayNames[int(way)]) + ", the last active one " +
                                 (lastShows ? "shows a window" : "shows none") + ", " + policyNames[int(policy)] +
                                 ", in front: " + frontNames[int(front)]);
                    startScene(front, lastShows);
                    // kLast was active on space 1 last before kLeaver (the
                    // activation brings its window forward: the others go
                    // back in front of it).
                    ASSERT_TRUE(desktop_->activate(kLast));
                    ASSERT_TRUE(desktop_->raiseWindow(2));
                    if (front != Front::hiding) ASSERT_TRUE(desktop_->raiseWindow(1));
                    else ours_->orderFront();
                    if (way == Way::spaceSwitch) {
                        ASSERT_TRUE(desktop_->switchSpace(2));
                        ASSERT_TRUE(desktop_->activate(kLeaver));
                        ASSERT_TRUE(desktop_->hide(kLeaver));
                        time_.wait(0.5);
                        setPolicies(policy);
                        ASSERT_TRUE(desktop_->switchSpace(1));
                    } else {
                        ASSERT_TRUE(desktop_->activate(kLeaver));
                        setPolicies(policy);
                        ASSERT_TRUE(way == Way::hide ? desktop_->hide(kLeaver) : desktop_->terminate(kLeaver));
                        if (way == Way::hide) {
                            EXPECT_EQ(active(), 0) << "nothing is active until the notices came";
                        }
                    }
                    time_.wait(0.5);
                    pid_t expected = kBehind;
                    if (lastShows && policy != ActivationPolicy::prohibited) expected = kLast;
                    else if (front == Front::normal && policy != ActivationPolicy::prohibited) expected = kFront;
                    EXPECT_EQ(active(), expected);
                    if (observer_) platform_->workspace->removeObserver(*observer_);
                    observer_.reset();
                    ours_.reset();
                }
}

}  // namespace
}  // namespace simtest
