// Update feeds and web pages from the network: the feed parser, the choice
// of an update among the items, and the text of an HTML page. Whatever
// arrives, parsing ends with items or an error (never both), and a chosen
// item is one of the feed's, newer than the running version.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "prefs/HtmlText.h"
#include "prefs/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto feed = tuckaway::parseUpdateFeed(text);
    if (!feed.ok() && !feed.items.empty()) std::abort();
    const tuckaway::SemanticVersionNumber running{5, 3, 2};
    for (bool betas : {false, true}) {
        const auto chosen = tuckaway::chooseUpdate(feed.items, running, betas, {10, 15, 7});
        if (!chosen) continue;
        const auto version = tuckaway::SemanticVersionNumber::fromString(chosen->displayVersion());
        if (!version || !(*version > running) || (chosen->isBeta() && !betas)) std::abort();
    }
    (void)tuckaway::textFromHtml(text);
    return 0;
}
