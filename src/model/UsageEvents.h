#pragma once
// Usage events: recorded through the platform's analytics client, and only
// while the user allows analytics ("allowAnalytics").
//
// Main thread.

#include <string>

#include "platform/Analytics.h"

namespace tuckaway {

// Records the event when "allowAnalytics" is set and there is a client;
// otherwise does nothing.
void recordUsageEvent(const std::string& name, const platform::AnalyticsClient::Properties& properties = {});

}  // namespace tuckaway
