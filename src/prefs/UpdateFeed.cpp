/*
 * Turns an RSS update feed held in memory into FeedItem records and picks the one to offer.
 * parseUpdateFeed checks the size bounds, has libxml2 build a tree, refuses any document type
 * declaration, then walks the <rss><channel> children and hands each <item> to updateFeedItem,
 * which reads child elements by local name and the first <enclosure>'s attributes. chooseUpdate
 * then scans those items for the highest display version above the running one that passes the
 * beta and system-version filters. The helpers keep no state; the parsed tree is freed by its
 * unique_ptr on every return of parseUpdateFeed.
 */
#include "prefs/UpdateFeed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <memory>

namespace tuckaway {

namespace {

// Deleter that lets the unique_ptr free the libxml2 document on each early return as well as the
// last one.
struct UpdateFeedDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// libxml2 keeps the prefix apart from node->name, so "tk:version" and a bare "version" both match;
// text, comment and other non-element nodes never match.
bool updateFeedNameIs(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Only direct children are searched, so <channel> must sit right under <rss> to be found.
const xmlNode* updateFeedChild(const xmlNode* parent, const char* name) {
    for (const xmlNode* c = parent->children; c; c = c->next)
        if (updateFeedNameIs(c, name)) return c;
    return nullptr;
}

// xmlNodeGetContent joins the text of all descendants, so any child elements contribute their text
// without their tags; "  5.4.0\n" comes back as "5.4.0".
std::string updateFeedText(const xmlNode* node) {
    std::string out;
    if (xmlChar* content = xmlNodeGetContent(node)) {
        out = reinterpret_cast<const char*>(content);
        xmlFree(content);
    }
    // Trim surrounding white space.
    const auto first = out.find_first_not_of(" \t\r\n");
    // Empty or all-blank content returns an empty string here, before last would be npos.
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last - first + 1);
}

// An attribute by local name, in any namespace.
std::string updateFeedAttribute(const xmlNode* node, const char* name) {
    // Matched by local name alone, so tk:edSignature is found as "edSignature"; the first match
    // wins, and an empty attribute answers "" just like a missing one.
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->name || xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0) continue;
        std::string out;
        // With inLine set to 1, the attribute's text and entity children are joined into one
        // string.
        if (xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1)) {
            out = reinterpret_cast<const char*>(value);
            xmlFree(value);
        }
        return out;
    }
    return {};
}

// Any text that is not one whole non-negative integer gives -1: "123456" gives 123456, "12 " stops
// at the space and gives -1, "-5" gives -1, and a value too big for int64 fails from_chars and
// gives -1.
std::int64_t updateFeedLength(const std::string& text) {
    std::int64_t value = -1;
    if (text.empty()) return -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return -1;
    return value;
}

// A repeated child element overwrites the earlier one, except <enclosure>, where only the first is
// kept.
FeedItem updateFeedItem(const xmlNode* node) {
    FeedItem item;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (updateFeedNameIs(c, "title")) item.title = updateFeedText(c);
        else if (updateFeedNameIs(c, "version")) item.version = updateFeedText(c);
        else if (updateFeedNameIs(c, "shortVersionString")) item.shortVersionString = updateFeedText(c);
        else if (updateFeedNameIs(c, "minimumSystemVersion")) item.minimumSystemVersion = updateFeedText(c);
        else if (updateFeedNameIs(c, "channel")) item.channel = updateFeedText(c);
        else if (updateFeedNameIs(c, "releaseNotesLink")) item.releaseNotesLink = updateFeedText(c);
        else if (updateFeedNameIs(c, "description")) item.description = updateFeedText(c);
        else if (updateFeedNameIs(c, "enclosure") && !item.enclosure) {
            FeedEnclosure e;
            e.url = updateFeedAttribute(c, "url");
            e.length = updateFeedLength(updateFeedAttribute(c, "length"));
            e.type = updateFeedAttribute(c, "type");
            e.edSignature = updateFeedAttribute(c, "edSignature");
            // Older feeds put the versions on the enclosure.
            if (item.version.empty()) item.version = updateFeedAttribute(c, "version");
            if (item.shortVersionString.empty()) item.shortVersionString = updateFeedAttribute(c, "shortVersionString");
            item.enclosure = std::move(e);
        }
    }
    return item;
}

}  // namespace

FeedParseResult parseUpdateFeed(std::string_view document) {
    FeedParseResult result;
    // The size bound is checked before parsing, which also keeps the int cast of the size below in
    // range.
    if (document.size() > kMaxFeedBytes) {
        result.error = "The update feed is too large.";
        return result;
    }
    if (document.empty()) {
        result.error = "The update feed is empty.";
        return result;
    }
    // No network, no external entities or DTDs, no entity expansion, quiet.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    std::unique_ptr<xmlDoc, UpdateFeedDocFree> doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "feed.xml", nullptr, options));
    // The line number comes from libxml2's last error, which is reset afterwards so it does not
    // linger for the next caller that reads it.
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        result.error = "The update feed is not well-formed XML";
        if (error && error->line > 0) result.error += " (line " + std::to_string(error->line) + ")";
        result.error += ".";
        xmlResetLastError();
        return result;
    }
    // Entity declarations could make a small document expand without bound.
    if (doc->intSubset || doc->extSubset) {
        result.error = "The update feed may not declare a document type.";
        return result;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // The root must be named rss, in any namespace, and have a direct <channel> child; anything
    // else takes the error below.
    const xmlNode* channel = root && updateFeedNameIs(root, "rss") ? updateFeedChild(root, "channel") : nullptr;
    if (!channel) {
        result.error = "The update feed has no RSS channel.";
        return result;
    }
    for (const xmlNode* c = channel->children; c; c = c->next) {
        if (!updateFeedNameIs(c, "item")) continue;
        // Checked before the push, so exactly kMaxFeedItems items are accepted and one more clears
        // them all: 20000 parse, 20001 give only the error.
        if (result.items.size() == kMaxFeedItems) {
            result.items.clear();
            result.error = "The update feed has too many items.";
            return result;
        }
        result.items.push_back(updateFeedItem(c));
    }
    return result;
}

// bestVersion starts at the running version and later items must be strictly greater than the best
// so far, so only newer versions qualify and an equal later version never displaces an earlier
// one; the chosen item is returned as a copy.
std::optional<FeedItem> chooseUpdate(const std::vector<FeedItem>& items, const SemanticVersionNumber& running,
                                     bool includeBetas, const SemanticVersionNumber& system) {
    const FeedItem* best = nullptr;
    SemanticVersionNumber bestVersion = running;
    for (const auto& item : items) {
        if (!item.enclosure || item.enclosure->url.empty()) continue;
        if (item.isBeta() && !includeBetas) continue;
        const auto version = SemanticVersionNumber::fromString(item.displayVersion());
        if (!version || *version <= bestVersion) continue;
        if (!item.minimumSystemVersion.empty()) {
            const auto minimum = SemanticVersionNumber::fromString(item.minimumSystemVersion);
            // An unparsable minimum excludes the item as a higher one does; a minimum equal to the
            // system version still qualifies.
            if (!minimum || *minimum > system) continue;
        }
        best = &item;
        bestVersion = *version;
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace tuckaway
