#include "driver/AnalyticsSetup.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "driver/Session.h"
#include "kit/OwnFolder.h"
#include "platform/ServiceAnalyticsClient.h"

namespace driver {

void installAnalyticsClient(Session& session, bool crashHandler) {
    auto configuration =
        platform::AnalyticsConfiguration::fromEnvironment(kit::ownFolderPlace(kit::OwnFolder::applicationSupport).top);
    // TUCKAWAY_NO_CRASH_HANDLER=1 leaves faults to the sanitizers' own reports
    // (debugging a crash of the program itself).
    const char* noHandler = std::getenv("TUCKAWAY_NO_CRASH_HANDLER");
    configuration.installSignalHandler = crashHandler && !(noHandler && std::string_view(noHandler) == "1");
    auto client = std::make_shared<platform::ServiceAnalyticsClient>(std::move(configuration));
    session.platform()->analytics = client;
    session.desktopDump().setSection("analytics", [client] {
        auto events = nlohmann::ordered_json::array();
        for (const auto& line : client->outboxEvents()) {
            auto parsed = nlohmann::json::parse(line, nullptr, false);
            if (!parsed.is_object()) continue;
            // The time of recording differs on every run: left out.
            events.push_back({{"name", parsed.value("name", "")},
                              {"properties", parsed.value("properties", nlohmann::json::object())}});
        }
        return nlohmann::ordered_json{{"usageOutbox", std::move(events)},
                                      {"crashReportsWaiting", client->waitingReports().size()},
                                      {"crashUploadsWaiting", client->waitingUploads().size()}};
    });
}

void crashDeliberately() {
    // A store to an unmapped page just above zero: a real segmentation fault
    // (not a null pointer, which the undefined-behaviour checks would
    // report instead of letting the fault happen).
    volatile int* volatile address = reinterpret_cast<int*>(std::uintptr_t{16});
    *address = 1;
    std::abort();
}

}  // namespace driver
