#pragma once
// A stand-in for the application shell's delegate: makes real observers
// through the platform, keeps them in its observer list, records the
// notifications they deliver, and counts stops and table refreshes.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ApplicationDelegate.h"

namespace testsupport {

class FakeAppDelegate : public tuckaway::ApplicationDelegate {
public:
    std::vector<std::shared_ptr<platform::AXObserver>> observerArray;
    std::vector<std::string> delivered;  // "<notification> <element id>"
    std::vector<std::string> owners;     // the owner names passed to startWatcher
    int stopped = 0;
    int tableRefreshes = 0;
    bool refuseObservers = false;
    // Runs after an observer has been made, before it is handed out.
    std::function<void()> afterObserverMade;

    void markActionsTableNeedsDisplay() override { ++tableRefreshes; }

    std::shared_ptr<platform::AXObserver> startWatcher(const platform::UIElement& application,
                                                       const std::string& owner) override {
        owners.push_back(owner);
        if (refuseObservers) return nullptr;
        auto pid = application.pid();
        if (!pid) return nullptr;
        auto made = application.accessibility()->createObserver(
            *pid, [this](platform::AXObserver&, const platform::AXElement& element, const std::string& name) {
                delivered.push_back(name + " " + std::to_string(element.id));
            });
        if (!made) return nullptr;
        observerArray.push_back(*made);
        if (afterObserverMade) afterObserverMade();
        return *made;
    }

    void stopWatcher(const std::shared_ptr<platform::AXObserver>& observer) override {
        ++stopped;
        if (!observer) return;
        observer->invalidate();
        observerArray.erase(std::remove(observerArray.begin(), observerArray.end(), observer), observerArray.end());
    }
};

}  // namespace testsupport
