// Text that gives a line no place to break: cut into bounded pieces before
// layout (at cluster boundaries only), and wrapped at the view's width as a
// word broken by characters is, in a whole layout and in a long one alike.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/LongTextLayout.h"
#include "kit/PangoText.h"
#include "kit/TextLayout.h"

namespace {

using kit::pangotext::clusterShown;
using kit::pangotext::splitUnbroken;
using kit::pangotext::unbrokenPiece;
using kit::pangotext::unbrokenStretch;

std::string unbrokenRepeat(const std::string& cluster, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += cluster;
    return out;
}

kit::TextAttributes unbrokenAttributes() {
    kit::TextAttributes a;
    a.font = kit::Font::systemFont(12);
    a.color = kit::Color::black();
    return a;
}

TEST(UnbrokenTextTest, ALongWordIsCutAtClusterBoundariesIntoBoundedPieces) {
    struct Case {
        const char* name;
        std::string cluster;  // repeated into one word
        std::size_t times;
    };
    const std::vector<Case> cases = {
        {"letters", "w", 5000},
        {"letter and mark", "e\xCC\x81", 2000},        // e + U+0301, 3 bytes
        {"Cyrillic", "\xD0\xB6", 3000},                 // U+0436, 2 bytes
        {"Devanagari", "\xE0\xA4\x95\xE0\xA4\xBF", 1000},  // U+0915 U+093F, 6 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string word = unbrokenRepeat(c.cluster, c.times);
        const auto split = splitUnbroken(word, 0, word.size());
        ASSERT_EQ(split.unhyphenated.size(), 1u);
        EXPECT_EQ(split.unhyphenated[0], std::make_pair(std::size_t(0), word.size()));
        EXPECT_TRUE(split.hidden.empty());
        ASSERT_GT(split.pieces.size(), word.size() / unbrokenPiece - 1);
        std::size_t at = 0;
        for (const auto& [from, to] : split.pieces) {
            EXPECT_EQ(from, at);
            EXPECT_GT(to, from);
            EXPECT_LE(to - from, unbrokenPiece + c.cluster.size());
            EXPECT_EQ(to % c.cluster.size(), 0u) << "cut inside a cluster at " << to;
            at = to;
        }
        EXPECT_EQ(at, word.size());

        // A part laid out from a line's start is cut where the whole is.
        const std::size_t lineStart = 97 * c.cluster.size(), lineEnd = 301 * c.cluster.size();
        const auto part = splitUnbroken(word, lineStart, lineEnd);
        std::vector<std::size_t> wholeCuts, partCuts;
        for (const auto& piece : split.pieces)
            if (piece.first > lineStart && piece.first < lineEnd) wholeCuts.push_back(piece.first);
        for (const auto& piece : part.pieces)
            if (piece.first > 0) partCuts.push_back(lineStart + piece.first);
        EXPECT_EQ(partCuts, wholeCuts);
        ASSERT_EQ(part.unhyphenated.size(), 1u);
        EXPECT_EQ(part.unhyphenated[0], std::make_pair(std::size_t(0), lineEnd - lineStart));
    }
}

TEST(UnbrokenTextTest, TextWithPlacesToBreakAndShortWordsStayWhole) {
    for (const std::string& text : {unbrokenRepeat("tuck away ", 1000), unbrokenRepeat("w", unbrokenStretch),
                                    unbrokenRepeat("\xE7\xAA\x97", 2000) /* U+7A97: breaks anywhere */,
                                    unbrokenRepeat("e\xCC\x81 ", 500)}) {
        const auto split = splitUnbroken(text, 0, text.size());
        EXPECT_TRUE(split.pieces.empty()) << text.substr(0, 20);
        EXPECT_TRUE(split.unhyphenated.empty());
        EXPECT_TRUE(split.hidden.empty());
    }
}

TEST(UnbrokenTextTest, AClusterOfThousandsOfMarksShowsItsFirstOnes) {
    // e and 3,000 combining acutes (2 bytes each, from byte 1): the first
    // code point at or past byte 256 starts at 257.
    const std::string cluster = "e" + unbrokenRepeat("\xCC\x81", 3000);
    const auto split = splitUnbroken(cluster, 0, cluster.size());
    ASSERT_EQ(split.hidden.size(), 1u);
    EXPECT_EQ(split.hidden[0], std::make_pair(std::size_t(257), cluster.size()));
    static_assert(clusterShown == 256);

    // It takes the room of the letter with its first marks, on one line.
    const kit::TextLayout layout(cluster + " end", unbrokenAttributes(), 300.0);
    const kit::TextLayout shown("e\xCC\x81 end", unbrokenAttributes(), 300.0);
    EXPECT_EQ(layout.lineCount(), 1);
    EXPECT_DOUBLE_EQ(layout.size().width, shown.size().width);
    EXPECT_DOUBLE_EQ(layout.insertionPointRect(cluster.size() + 1).minX(), shown.insertionPointRect(4).minX());
}

TEST(UnbrokenTextTest, ALongWordWrapsAtTheViewsWidthAsManyLettersAsFit) {
    // Every line holds as many letters as fit in the width: 20 w's and one
    // point to spare (less than a hyphen's width, which never takes a
    // letter's room).
    const kit::TextAttributes a = unbrokenAttributes();
    const double letter = kit::TextLayout("w", a).size().width;
    const double width = 20 * letter + 1;
    const std::string word = unbrokenRepeat("w", 3000);
    const int lines = 150;  // 3000 / 20

    const kit::TextLayout whole(word, a, width);
    const kit::LongTextLayout kept(word, a, width);
    EXPECT_EQ(whole.lineCount(), lines);
    EXPECT_EQ(kept.lineCount(), lines);
    EXPECT_LE(whole.size().width, width);
    EXPECT_LE(kept.size().width, width);
    const double lineHeight = whole.size().height / lines;
    for (int line : {0, 1, 12, 13, 77, 149}) {
        SCOPED_TRACE(line);
        for (const kit::Rect at : {whole.insertionPointRect(std::size_t(line) * 20),
                                   kept.insertionPointRect(std::size_t(line) * 20)}) {
            EXPECT_DOUBLE_EQ(at.minX(), 0);
            EXPECT_NEAR(at.minY(), line * lineHeight, 0.01);
        }
        EXPECT_NEAR(kept.insertionPointRect(std::size_t(line) * 20 + 19).minX(), 19 * letter, 0.01);
    }
}

}  // namespace
