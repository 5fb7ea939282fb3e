#pragma once
// The update feed: an RSS 2.0 document whose items describe releases.
//
//   <rss version="2.0" xmlns:tk="https://www.tuckaway.example/xml-namespaces/updates">
//    <channel>
//     <item>
//      <title>Tuckaway 5.4.0</title>
//      <tk:version>540</tk:version>                       build number
//      <tk:shortVersionString>5.4.0</tk:shortVersionString>  the version shown to users
//      <tk:minimumSystemVersion>10.13</tk:minimumSystemVersion>
//      <tk:channel>beta</tk:channel>                      only on beta items
//      <tk:releaseNotesLink>https://…</tk:releaseNotesLink>
//      <description>release notes (text or HTML)</description>
//      <enclosure url="https://…/Tuckaway-5.4.0.zip" length="123456"
//                 type="application/octet-stream" tk:edSignature="base64"/>
//     </item>
//    </channel>
//   </rss>
//
// Elements are matched by their local name, whatever their namespace. The
// document is parsed with libxml2 (no network access, no external entities,
// no DTD loading); input is bounded (kMaxFeedBytes, kMaxFeedItems). Pure
// functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/SemanticVersionNumber.h"

namespace tuckaway {

inline constexpr std::size_t kMaxFeedBytes = 8u << 20;
inline constexpr std::size_t kMaxFeedItems = 20000;

struct FeedEnclosure {
    std::string url;
    std::int64_t length = -1;  // -1 when missing or not a number
    std::string type;
    std::string edSignature;   // base64 of the 64-byte Ed25519 signature
};

struct FeedItem {
    std::string title;
    std::string version;             // build number
    std::string shortVersionString;  // "5.4.0"
    std::string minimumSystemVersion;
    std::string channel;             // "" for a release, "beta" for a beta
    std::string releaseNotesLink;
    std::string description;
    std::optional<FeedEnclosure> enclosure;

    bool isBeta() const { return !channel.empty(); }
    // The version shown to users: the short version string, else the build number.
    const std::string& displayVersion() const { return shortVersionString.empty() ? version : shortVersionString; }
};

struct FeedParseResult {
    std::vector<FeedItem> items;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Parses a feed. A document that is not well-formed XML, is larger than
// kMaxFeedBytes, has no <rss><channel> or more than kMaxFeedItems items gives
// an error and no items.
FeedParseResult parseUpdateFeed(std::string_view document);

// The newest item above `running` (versions compared as three numbers, the
// display version of each item): items without an enclosure URL or whose
// version is no version are passed over, beta items unless `includeBetas`,
// and items whose minimum system version is above `system`. Ties keep the
// first item of the feed. None when nothing qualifies.
std::optional<FeedItem> chooseUpdate(const std::vector<FeedItem>& items, const SemanticVersionNumber& running,
                                     bool includeBetas, const SemanticVersionNumber& system);

}  // namespace tuckaway
