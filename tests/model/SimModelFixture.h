#pragma once
// The model's tests on the simulated desktop: a description that each test
// fills (applications with their bundles and windows), then start() makes
// the desktop and its platform object, hands it to the model and installs a
// FakeAppDelegate. At the end every record's tap is stopped and the slots
// are emptied.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/UserDefaults.h"
#include "model/AppInfoArrayController.h"
#include "model/Environment.h"
#include "model/FakeAppDelegate.h"
#include "model/ModelFixture.h"
#include "platform/UIElement.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace testsupport {

class SimModelFixture : public ModelFixture {
protected:
    static constexpr pid_t kOurPid = 1000;

    void SetUp() override {
        ModelFixture::SetUp();
        description.ourPid = kOurPid;
        description.osVersion = {12, 6, 0};
        platform::Screen screen0;
        screen0.number = 1;
        screen0.frame = kit::Rect(0, 0, 1440, 900);
        screen0.visibleFrame = screen0.frame;
        description.screens = {screen0};
    }

    void TearDown() override {
        for (auto& record : *tuckaway::AppInfoArrayController::shared().appInfoArray())
            if (record && record->eventTap()) record->eventTap()->stopTap();
        time.settle();
        ModelFixture::TearDown();
        desktop.reset();
        platformObject.reset();
    }

    // An application with an installed bundle at /Applications/<name>.app
    // (no bundle path when bundleId is empty and withBundle is false).
    pid_t addApp(pid_t pid, const std::string& name, const std::string& bundleId, bool withBundle = true) {
        sim::Application a;
        a.pid = pid;
        a.name = name;
        if (!bundleId.empty()) a.bundleIdentifier = bundleId;
        if (withBundle) {
            const std::string path = "/Applications/" + name + ".app";
            a.bundlePath = path;
            a.executablePath = path + "/Contents/MacOS/" + name;
            addBundle(path, bundleId, name);
        }
        description.applications.push_back(std::move(a));
        return pid;
    }

    void addBundle(const std::string& path, const std::string& bundleId, const std::string& name) {
        sim::InstalledBundle b;
        b.path = path;
        if (!bundleId.empty()) b.info["CFBundleIdentifier"] = bundleId;
        b.info["CFBundleName"] = name;
        b.info["CFBundleExecutable"] = name;
        b.info["CFBundleShortVersionString"] = "1.2";
        description.bundles.push_back(std::move(b));
    }

    sim::Window& addWindow(pid_t pid, std::optional<std::string> title, kit::Rect topLeftFrame,
                           std::string subrole = "AXStandardWindow") {
        sim::Window w;
        w.number = nextWindow_++;
        w.pid = pid;
        w.title = std::move(title);
        w.frame = topLeftFrame;
        w.subrole = std::move(subrole);
        description.windows.push_back(std::move(w));
        return description.windows.back();
    }

    sim::Application& appDescription(pid_t pid) {
        for (auto& a : description.applications)
            if (a.pid == pid) return a;
        throw std::logic_error("no such application");
    }

    void start() {
        desktop = sim::Desktop::create(description);
        platformObject = sim::makePlatform(desktop, sink);
        tuckaway::setPlatform(platformObject);
        delegate = std::make_shared<FakeAppDelegate>();
        tuckaway::setAppDelegate(delegate);
    }

    platform::UIElement appElement(pid_t pid) {
        return *platform::UIElement::application(platformObject->accessibility, pid);
    }
    platform::UIElement element(sim::ElementKind kind, pid_t pid, platform::WindowNumber window = 0) {
        std::uint64_t id;
        {
            auto l = desktop->lock();
            id = desktop->elementId(sim::ElementKey{kind, pid, window});
        }
        return platform::UIElement(platformObject->accessibility, platform::AXElement{id});
    }
    platform::UIElement windowElement(pid_t pid, platform::WindowNumber window) {
        return element(sim::ElementKind::window, pid, window);
    }

    // Whether the observer of the record holds a registration (probed by
    // removing and adding it again).
    static bool registered(const std::shared_ptr<platform::AXObserver>& observer, const platform::UIElement& e,
                           const char* name) {
        if (observer->removeNotification(e.ref(), name) != platform::AXError::success) return false;
        observer->addNotification(e.ref(), name);
        return true;
    }

    sim::DesktopDescription description;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platformObject;
    std::shared_ptr<FakeAppDelegate> delegate;

private:
    platform::WindowNumber nextWindow_ = 100;
};

}  // namespace testsupport
