#pragma once
// A session of the tuckaway program for tests: a fresh virtual clock, the
// user defaults in a temporary home, the embedded desktop (or another), and
// the script runner writing to strings.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "driver/ScriptRunner.h"
#include "driver/Session.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "common/VirtualTime.h"

namespace drivertest {

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kit::UserDefaults::configureStandard(home_.path(), "com.tuckaway.Tuckaway");
        start(sim::defaultDesktop());
    }
    void TearDown() override {
        session_.reset();
        time_.settle();
    }

    void start(sim::DesktopDescription description, driver::SessionOptions options = {}) {
        session_.reset();
        session_ = std::make_unique<driver::Session>(sim::Desktop::create(std::move(description)), out_,
                                                     std::move(options));
        time_.settle();
    }

    // Runs script text; answers the exit status.
    int run(const std::string& text) {
        driver::ScriptRunner runner(*session_, out_, err_);
        return runner.runText(text, "test.tk");
    }
    // Runs lines that must all succeed.
    void runOk(const std::string& text) { ASSERT_EQ(run(text), 0) << err_.str(); }

    // The dump's value at a path.
    nlohmann::json at(const std::string& path) {
        auto parsed = driver::parseValuePath(path);
        EXPECT_TRUE(parsed.ok()) << parsed.error();
        auto state = session_->dump();
        auto found = driver::findValue(state, parsed.ok() ? *parsed : driver::ValuePath{});
        EXPECT_TRUE(found.ok()) << path << ": " << found.error();
        return found.ok() ? nlohmann::json(**found) : nlohmann::json();
    }

    // The notifications posted so far that end with `name` for a window.
    int posted(const std::string& name) {
        int n = 0;
        for (const auto& line : at("notifications"))
            if (line.get<std::string>().ends_with("/" + name)) ++n;
        return n;
    }

    kittest::TempFolder home_;
    testsupport::VirtualTime time_;
    std::ostringstream out_, err_;
    std::unique_ptr<driver::Session> session_;
};

}  // namespace drivertest
