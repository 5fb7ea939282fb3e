#pragma once
// A fixture for the model's tests: a temporary home for the standard user
// defaults, a temporary main bundle, a capturing log sink with debug logs on
// (so that info lines are written), the virtual clock, and empty
// process-wide slots (platform, delegate, engine, mouse-tap delegate, script
// object, registry list) at the start and the end of each test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/AppInfoArrayController.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/EventTapDelegate.h"
#include "model/LogFixture.h"
#include "model/ShortcutProcessor.h"

namespace testsupport {

class ModelFixture : public LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        clearSlots();
        setDebugLogs(true);
    }
    void TearDown() override {
        clearSlots();
        LogFixture::TearDown();
    }

    static void clearSlots() {
        tuckaway::AppInfoArrayController::shared().setAppInfoArray({});
        tuckaway::setAppDelegate(nullptr);
        tuckaway::setShortcutProcessor(nullptr);
        tuckaway::setMouseEventTapDelegate(nullptr);
        tuckaway::setScriptObject(nullptr);
        tuckaway::setPlatform(nullptr);
    }

    // The messages of the captured lines (rendered: "[thread] file function [line] > message").
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (auto& line : sink->lines()) out.push_back(line.message);
        return out;
    }
    bool logged(const std::string& text) const {
        for (auto& m : messages())
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    // The index of the first captured line containing the text, or -1.
    int lineIndex(const std::string& text) const {
        auto m = messages();
        for (std::size_t i = 0; i < m.size(); ++i)
            if (m[i].find(text) != std::string::npos) return int(i);
        return -1;
    }
    // How many captured lines contain the text.
    int count(const std::string& text) const {
        int n = 0;
        for (auto& m : messages())
            if (m.find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace testsupport
