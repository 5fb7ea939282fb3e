/*
 * Tests the feed reader, the update chooser and the HTML-to-text conversion against fixed
 * documents and hand-built items. parseUpdateFeed takes an RSS text and reports through ok(),
 * error and items. chooseUpdate takes a list of FeedItem, the running version, the beta switch and
 * the system version, and gives back a result that tests false when no item qualifies.
 * textFromHtml gives a title and a text. The tests share no state beyond the constant feed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Utf8Text.h"
#include "prefs/HtmlText.h"
#include "prefs/UpdateFeed.h"

namespace {

using tuckaway::FeedItem;
using tuckaway::SemanticVersionNumber;

// Two items. The first gives each field as its own namespaced element, plus an enclosure with a
// numeric length and a signature attribute. The second marks itself beta with a channel element,
// gives its version numbers as enclosure attributes, and has a length that is no number. Another
// test cuts this same text at 300 characters.
const char* const kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:tk="https://www.tuckaway.example/xml-namespaces/updates">
 <channel>
  <title>Tuckaway</title>
  <item>
   <title>Tuckaway 5.4.0</title>
   <tk:version>540</tk:version>
   <tk:shortVersionString>5.4.0</tk:shortVersionString>
   <tk:minimumSystemVersion>10.13</tk:minimumSystemVersion>
   <tk:releaseNotesLink>https://www.tuckaway.example/notes/5.4.0</tk:releaseNotesLink>
   <description><![CDATA[<ul><li>Faster</li></ul>]]></description>
   <enclosure url="https://www.tuckaway.example/Tuckaway-5.4.0.zip" length="1234"
              type="application/octet-stream" tk:edSignature="c2lnbmF0dXJl"/>
  </item>
  <item>
   <title>Tuckaway 5.5.0 beta</title>
   <tk:channel>beta</tk:channel>
   <enclosure url="https://www.tuckaway.example/Tuckaway-5.5.0b.zip" length="x"
              tk:version="550" tk:shortVersionString="5.5.0"/>
  </item>
 </channel>
</rss>)";

TEST(UpdateFeedTest, ReadsItemsWithTheirEnclosures) {
    const auto feed = tuckaway::parseUpdateFeed(kFeed);
    ASSERT_TRUE(feed.ok()) << feed.error;
    ASSERT_EQ(feed.items.size(), 2u);
    const FeedItem& release = feed.items[0];
    EXPECT_EQ(release.title, "Tuckaway 5.4.0");
    EXPECT_EQ(release.version, "540");
    EXPECT_EQ(release.shortVersionString, "5.4.0");
    EXPECT_EQ(release.minimumSystemVersion, "10.13");
    EXPECT_EQ(release.releaseNotesLink, "https://www.tuckaway.example/notes/5.4.0");
    // The CDATA comes out as its raw markup text; it is not parsed into elements.
    EXPECT_EQ(release.description, "<ul><li>Faster</li></ul>");
    EXPECT_FALSE(release.isBeta());
    // Asserted first because the expectations below dereference the enclosure.
    ASSERT_TRUE(release.enclosure);
    EXPECT_EQ(release.enclosure->url, "https://www.tuckaway.example/Tuckaway-5.4.0.zip");
    EXPECT_EQ(release.enclosure->length, 1234);
    EXPECT_EQ(release.enclosure->edSignature, "c2lnbmF0dXJl");

    // Versions given on the enclosure; a length that is no number reads as none.
    const FeedItem& beta = feed.items[1];
    EXPECT_TRUE(beta.isBeta());
    // The beta item has no version elements of its own, so 5.5.0 and 550 can only have come from
    // the enclosure's attributes.
    EXPECT_EQ(beta.displayVersion(), "5.5.0");
    EXPECT_EQ(beta.version, "550");
    EXPECT_EQ(beta.enclosure->length, -1);
}

// Each case must fail and give no items. Its error must contain errorPart as a substring, so the
// wording around that part may change without breaking the test.
TEST(UpdateFeedTest, DocumentsThatAreNoFeedAreErrorsWithoutItems) {
    struct Case {
        const char* name;
        std::string document;
        const char* errorPart;
    };
    // The truncated case ends the document inside its first item, leaving elements open. The
    // entity case nests one entity six times inside another and is refused for its document type
    // declaration, not expanded. The too-large case is kMaxFeedBytes plus one byte of plain
    // spaces, so only its size can make it fail.
    const std::vector<Case> cases{
        {"empty", "", "empty"},
        {"not XML", "<html><body>Not found</body>", "not well-formed"},
        {"truncated", std::string(kFeed).substr(0, 300), "not well-formed"},
        {"no rss root", "<feed><channel/></feed>", "no RSS channel"},
        {"rss without channel", "<rss version=\"2.0\"/>", "no RSS channel"},
        {"entity declarations",
         "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<rss><channel><item><title>&b;</title></item></channel></rss>",
         "document type"},
        {"too large", std::string(tuckaway::kMaxFeedBytes + 1, ' '), "too large"},
    };
    for (const auto& c : cases) {
        const auto feed = tuckaway::parseUpdateFeed(c.document);
        EXPECT_FALSE(feed.ok()) << c.name;
        // Even a failed parse leaves items empty, so reading them without checking ok() finds
        // nothing.
        EXPECT_TRUE(feed.items.empty()) << c.name;
        EXPECT_NE(feed.error.find(c.errorPart), std::string::npos) << c.name << ": " << feed.error;
    }
}

// A channel with no items is a valid feed: ok() with no items means nothing to offer, not an
// error.
TEST(UpdateFeedTest, AFeedWithoutItemsIsNoError) {
    const auto feed = tuckaway::parseUpdateFeed("<rss version=\"2.0\"><channel><title>T</title></channel></rss>");
    EXPECT_TRUE(feed.ok());
    EXPECT_TRUE(feed.items.empty());
}

// Builds an item that sets only the short version, channel and minimum system, with an enclosure
// at url of length 10. Passing an empty url gives an enclosure with no address.
FeedItem feedItem(std::string version, std::string channel = "", std::string minimumSystem = "",
                  std::string url = "https://host/a.zip") {
    FeedItem item;
    item.shortVersionString = std::move(version);
    item.channel = std::move(channel);
    item.minimumSystemVersion = std::move(minimumSystem);
    item.enclosure = tuckaway::FeedEnclosure{std::move(url), 10, "", "sig"};
    return item;
}

// The running version is 5.3.2 on system 10.15.7. expected is a display version, "" when nothing
// may be chosen, or one of two markers checked separately below.
TEST(UpdateFeedTest, ChoosesTheNewestQualifyingItemAboveTheRunningVersion) {
    const SemanticVersionNumber running{5, 3, 2};
    const SemanticVersionNumber system{10, 15, 7};
    struct Case {
        const char* name;
        std::vector<FeedItem> items;
        bool betas;
        const char* expected;  // "" for none
    };
    // Traces: 5.10.0 beats 5.9.0 and 5.3.10 because parts compare as numbers. 5.5.0b1 and six are
    // unreadable and skipped, which leaves nothing. An unreadable minimum system excludes its item
    // rather than passing it. A minimum equal to 10.15.7 qualifies. 5.4.0 and 5.4 compare equal,
    // and the earlier one is kept.
    const std::vector<Case> cases{
        {"nothing newer", {feedItem("5.3.2"), feedItem("5.3.1"), feedItem("4.9")}, false, ""},
        {"numeric, not textual, order", {feedItem("5.9.0"), feedItem("5.10.0"), feedItem("5.3.10")}, false, "5.10.0"},
        {"a beta only with the switch", {feedItem("5.4.0"), feedItem("5.5.0", "beta")}, false, "5.4.0"},
        {"the switch takes the newer beta", {feedItem("5.4.0"), feedItem("5.5.0", "beta")}, true, "5.4.0b"},
        {"a newer release wins over an older beta", {feedItem("5.4.0", "beta"), feedItem("5.6.0")}, true, "5.6.0"},
        {"minimum system above ours", {feedItem("5.4.0"), feedItem("5.5.0", "", "11.0")}, false, "5.4.0"},
        {"minimum system equal to ours", {feedItem("5.5.0", "", "10.15.7")}, false, "5.5.0"},
        {"unreadable minimum system", {feedItem("5.5.0", "", "ten")}, false, ""},
        {"version that is no version", {feedItem("5.5.0b1"), feedItem("six")}, false, ""},
        {"no enclosure address", {feedItem("5.5.0", "", "", "")}, false, ""},
        {"a tie keeps the first", {feedItem("5.4.0", "", "", "https://host/first.zip"), feedItem("5.4", "", "", "https://host/second.zip")}, false, "first"},
    };
    for (const auto& c : cases) {
        const auto chosen = tuckaway::chooseUpdate(c.items, running, c.betas, system);
        const std::string expected = c.expected;
        if (expected.empty()) {
            EXPECT_FALSE(chosen) << c.name;
            continue;
        }
        ASSERT_TRUE(chosen) << c.name;
        // "5.4.0b" stands for the beta 5.5.0 being chosen. "first" is checked by enclosure
        // address, because the tie is between items whose versions compare equal.
        if (expected == "5.4.0b") EXPECT_EQ(chosen->displayVersion(), "5.5.0") << c.name;
        else if (expected == "first") EXPECT_EQ(chosen->enclosure->url, "https://host/first.zip") << c.name;
        else EXPECT_EQ(chosen->displayVersion(), expected) << c.name;
    }
}

// Expected: block elements are split by a blank line and br gives one newline. Runs of spaces
// collapse except inside pre. List items get a bullet and a no-break space, links keep only their
// text, entities are decoded, and the title is trimmed and collapsed. Style and script contents
// never appear.
TEST(HtmlTextTest, KeepsTheReadableTextInParagraphsAndLeavesOutScriptsAndStyles) {
    const auto page = tuckaway::textFromHtml(
        "<!DOCTYPE html><html><head><title> Privacy  Policy </title><style>p{color:red}</style>"
        "<script>alert('x')</script></head><body>"
        "<h1>Privacy</h1><p>We   collect\n very little.<br>Nothing else.</p>"
        "<ul><li>Crash reports</li><li>Usage <a href=\"https://elsewhere.example/\">events</a></li></ul>"
        "<pre>a  b\nc</pre><p>Caf&eacute; &amp; more</p></body></html>");
    EXPECT_EQ(page.title, "Privacy Policy");
    EXPECT_EQ(page.text,
              "Privacy\n\nWe collect very little.\nNothing else.\n\n\u2022\u00a0Crash reports\n\u2022\u00a0Usage "
              "events\n\na  b\nc\n\nCaf\u00e9 & more");
}

TEST(HtmlTextTest, BrokenOrEmptyPagesGiveWhatCanBeRead) {
    EXPECT_EQ(tuckaway::textFromHtml("").text, "");
    // Tags left open at the end still give their text, and text with no markup passes through
    // unchanged.
    EXPECT_EQ(tuckaway::textFromHtml("<p>Open <b>tags").text, "Open tags");
    EXPECT_EQ(tuckaway::textFromHtml("plain words").text, "plain words");
}

// Whatever bytes a page holds, the text handed to the view is valid UTF-8.
TEST(HtmlTextTest, BytesThatAreNotUtf8GiveValidText) {
    // Each page puts broken byte sequences in the text, the title or a pre block. The last page
    // has a charset declaration and 5000 letters ahead of its bad bytes.
    const std::string pages[] = {
        "<p>caf\xE9 \xFF\xFE end</p>",
        "<title>T\xC3</title><p>\xED\xA0\x80 and \xF4\x90\x80\x80</p>",
        "<pre>\xC0\xAF\x80</pre>",
        "<meta charset=\"utf-8\"><p>" + std::string(5000, 'a') + "\xE2\x82</p>",
    };
    for (const auto& html : pages) {
        const auto page = tuckaway::textFromHtml(html);
        // Text equal to its repaired form is taken as already valid UTF-8.
        EXPECT_EQ(kit::utf8Repaired(page.text), page.text) << html.substr(0, 80);
        EXPECT_EQ(kit::utf8Repaired(page.title), page.title) << html.substr(0, 80);
        // The readable parts around the bad bytes must survive, so the text is never empty.
        EXPECT_FALSE(page.text.empty()) << html.substr(0, 80);
    }
}

}  // namespace
