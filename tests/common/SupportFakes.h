/*
 * Test doubles for platform interfaces. FakeAnalyticsClient stores every call in public fields for
 * later assertions. FakeSystem answers a fixed version, a fixed process id and user-domain search
 * paths under a chosen home. FakeSystemInfo answers sysctl, locale and tool queries from maps and
 * fields the test can edit before or between calls.
 */
#pragma once
// Fakes for the support folder's tests: an analytics client that records
// what it is told, and system information with values the test chooses.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Analytics.h"
#include "platform/System.h"
#include "platform/SystemInfo.h"

namespace testsupport {

// Sends nothing; each override only records its arguments so a test can inspect them after the
// code under test has run.
class FakeAnalyticsClient : public platform::AnalyticsClient {
public:
    bool crashed = false;
    std::vector<std::pair<std::string, Properties>> events;
    std::vector<platform::CrashReportAnswer> answers;
    std::string startedSecret;
    std::vector<platform::AnalyticsService> startedServices;
    bool crashReportsEnabled = false;
    std::weak_ptr<platform::CrashReportDelegate> delegate;
    ConfirmationHandler handler;

    void start(const std::string& secret, const std::vector<platform::AnalyticsService>& services) override {
        startedSecret = secret;
        startedServices = services;
        // Snapshots how many setUsageEventsAllowed calls had arrived before start(), so a test can
        // check that permission was set first.
        consentCallsAtStart = usageEventsAllowed.size();
    }
    void trackEvent(const std::string& name, const Properties& properties) override {
        // Events accumulate in call order, with their properties.
        events.emplace_back(name, properties);
    }
    void setCrashReportsEnabled(bool enabled) override { crashReportsEnabled = enabled; }
    void setCrashReportDelegate(std::weak_ptr<platform::CrashReportDelegate> d) override { delegate = std::move(d); }
    void setUserConfirmationHandler(ConfirmationHandler h) override { handler = std::move(h); }
    void notifyUserConfirmation(platform::CrashReportAnswer answer) override { answers.push_back(answer); }
    // Returns whatever the test stored in crashed.
    bool hasCrashedInLastSession() const override { return crashed; }
    // Every call is appended rather than overwriting, so both the order and the number of changes
    // stay visible.
    void setUsageEventsAllowed(bool allowed) override { usageEventsAllowed.push_back(allowed); }
    // Counts calls, so a test can check how many times finish() ran.
    void finish() override { ++finished; }

    std::vector<bool> usageEventsAllowed;  // every call, in order
    std::size_t consentCallsAtStart = 0;   // how many of them came before start()
    int finished = 0;
};

// The system at version 12.6.0 whose user folders lie under `home`.
class FakeSystem : public platform::System {
public:
    explicit FakeSystem(std::filesystem::path home) : home_(std::move(home)) {}
    // The same version for every call.
    platform::OperatingSystemVersion operatingSystemVersion() const override { return {12, 6, 0}; }
    pid_t processIdentifier() const override { return 1000; }
    std::vector<std::string> searchPaths(platform::SearchPathDirectory directory,
                                         platform::SearchPathDomain domain) const override {
        // Only the user domain has folders; any other domain gets an empty list.
        if (domain != platform::SearchPathDomain::user) return {};
        // The library directory maps to home/Library, and every other directory to
        // home/Library/Application Support; with home /h, library gives /h/Library.
        const char* sub = directory == platform::SearchPathDirectory::library ? "" : "/Application Support";
        return {(home_ / "Library").string() + sub};
    }
    // Observers are accepted but never called; the returned id is default-constructed, and removal
    // does nothing.
    platform::ObserverId addDistributedObserver(std::string, DistributedHandler) override { return {}; }
    void removeDistributedObserver(platform::ObserverId) override {}

private:
    std::filesystem::path home_;
};

class FakeSystemInfo : public platform::SystemInfo {
public:
    // Default sysctl answers; a test may change or erase entries, and an erased name makes the
    // lookup fail.
    std::map<std::string, std::string> strings = {{"machdep.cpu.brand_string", "Apple M1"},
                                                  {"kern.osversion", "21G115"},
                                                  {"kern.ostype", "Darwin"},
                                                  {"kern.osrelease", "21.6.0"},
                                                  {"hw.machine", "arm64"}};
    std::map<std::string, std::int32_t> integers = {{"hw.cpu64bit_capable", 1}};
    // What localeCollatorIdentifier() returns; set it to nullopt to act as a system with no
    // collator.
    std::optional<std::string> collator = std::string("en_US");
    // "path arg1 arg2" -> output; a missing entry cannot be started.
    std::map<std::string, std::string> tools;
    // Every runTool key in call order, including calls that failed.
    std::vector<std::string> toolsRun;

    // Never reports a platform UUID or Ethernet interfaces.
    std::optional<std::string> platformUUID() override { return std::nullopt; }
    std::optional<std::vector<platform::EthernetInterface>> primaryEthernetInterfaces() override { return std::nullopt; }
    platform::Result<std::string> sysctlString(std::string_view name) override {
        auto it = strings.find(std::string(name));
        // A name missing from strings gives a failure result that names it.
        if (it == strings.end()) return platform::Result<std::string>::failure("unknown name " + std::string(name));
        return it->second;
    }
    platform::Result<std::int32_t> sysctlInt32(std::string_view name) override {
        auto it = integers.find(std::string(name));
        if (it == integers.end()) return platform::Result<std::int32_t>::failure("unknown name " + std::string(name));
        return it->second;
    }
    std::optional<std::string> localeCollatorIdentifier() override { return collator; }
    platform::Result<platform::ToolOutput> runTool(const std::string& path, const std::vector<std::string>& arguments) override {
        // The key joins path and arguments with single spaces, e.g. /bin/t with arguments a and b
        // gives "/bin/t a b", which is the form the keys of tools must take.
        std::string key = path;
        for (const auto& a : arguments) key += " " + a;
        toolsRun.push_back(key);
        auto it = tools.find(key);
        if (it == tools.end()) return platform::Result<platform::ToolOutput>::failure("cannot start " + path);
        // A listed tool succeeds with its stored text as output; the second ToolOutput field is
        // always 0.
        return platform::ToolOutput{it->second, 0};
    }
};

}  // namespace testsupport
