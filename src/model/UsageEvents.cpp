/*
 * Forwards a usage event to the platform's analytics client, but only when the "allowAnalytics"
 * default is set and a client exists.
 */
#include "model/UsageEvents.h"

#include "kit/UserDefaults.h"
#include "model/Environment.h"

namespace tuckaway {

void recordUsageEvent(const std::string& name, const platform::AnalyticsClient::Properties& properties) {
    if (!kit::UserDefaults::standard().boolForKey("allowAnalytics")) return;
    auto p = platformPtr();
    // Without a platform or client the event is dropped and nothing is kept for later.
    if (!p || !p->analytics) return;
    p->analytics->trackEvent(name, properties);
}

}  // namespace tuckaway
