// A long text laid out by lines: the same sizes, places, selections and
// pixels as a layout of the whole text, and edits that lay out again only
// the lines they change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/GraphicsContext.h"
#include "kit/LongTextLayout.h"
#include "kit/TextLayout.h"

namespace {

using kit::LongTextLayout;
using kit::Rect;
using kit::TextAttributes;
using kit::TextLayout;

// With a fixed 12-point system font and word wrapping, line breaks depend only on the text, the
// width and the alignment.
TextAttributes longTextAttributes(kit::TextAlignment alignment = kit::TextAlignment::natural) {
    TextAttributes a;
    a.font = kit::Font::systemFont(12);
    a.color = kit::Color::black();
    a.alignment = alignment;
    a.lineBreakMode = kit::LineBreakMode::wordWrapping;
    return a;
}

// A linear congruential step makes the words depend only on the count and the seed, so each run
// builds identical texts. Bits 16 and up pick one of the 16 vocabulary entries. The vocabulary
// mixes multibyte UTF-8 words with a long hyphenated compound.
std::string longTextWords(std::size_t words, unsigned seed) {
    static const char* vocabulary[] = {"a",      "tuck",     "window", "thumbnail", "of",       "the",
                                       "restore", "Dock",     "élan",   "screen",    "rather",   "quietly",
                                       "extraordinarily-long-compound-word", "x", "naïve", "and"};
    std::string out;
    for (std::size_t i = 0; i < words; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (i) out += ' ';
        out += vocabulary[(seed >> 16) % (sizeof vocabulary / sizeof *vocabulary)];
    }
    return out;
}

// Compares everything a view asks of a layout with a layout of the whole
// text. Every character's insertion point for short texts, a sample of
// them for long ones.
void expectSameAsWhole(const LongTextLayout& lines, const std::string& text, const TextAttributes& a, double width) {
    // Only the first 80 bytes of a long text appear in a failure message.
    SCOPED_TRACE(text.size() < 80 ? text : text.substr(0, 80) + "…");
    ASSERT_EQ(lines.text(), text);
    const TextLayout whole(text, a, width);
    EXPECT_EQ(lines.lineCount(), whole.lineCount());
    EXPECT_NEAR(lines.size().width, whole.size().width, 1e-6);
    EXPECT_NEAR(lines.size().height, whole.size().height, 1e-6);
    // Texts under 300 bytes check every index. Longer ones check about 32 indices; for example,
    // 3100 bytes gives a step of 100. The loop includes the index one past the last character.
    const std::size_t step = text.size() < 300 ? 1 : text.size() / 31;
    for (std::size_t i = 0; i <= text.size(); i += step) {
        const Rect x = lines.insertionPointRect(i), y = whole.insertionPointRect(i);
        EXPECT_NEAR(x.minX(), y.minX(), 1e-6) << "index " << i;
        EXPECT_NEAR(x.minY(), y.minY(), 1e-6) << "index " << i;
        EXPECT_NEAR(x.height(), y.height(), 1e-6) << "index " << i;
    }
    const double height = whole.size().height;
    // Rows start 5 points above the text and run 10 points past it, and the x values include
    // points left of the text and right of it, so hits outside the text are compared as well.
    const double rowStep = text.size() < 300 ? 7.3 : height / 19;
    for (double py = -5; py < height + 10; py += rowStep)
        for (double px : {-3.0, 0.0, 17.5, 61.2, width / 2, width - 1, width + 20})
            EXPECT_EQ(lines.indexAtPoint({px, py}), whole.indexAtPoint({px, py})) << px << "," << py;
    for (auto [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, text.size()}, {text.size() / 3, text.size() / 2}, {1, 2}, {text.size() / 2, text.size()}}) {
        const auto x = lines.selectionRects(from, to), y = whole.selectionRects(from, to);
        ASSERT_EQ(x.size(), y.size()) << from << "-" << to;
        for (std::size_t k = 0; k < x.size(); ++k) {
            EXPECT_NEAR(x[k].minX(), y[k].minX(), 1e-6);
            EXPECT_NEAR(x[k].minY(), y[k].minY(), 1e-6);
            EXPECT_NEAR(x[k].width(), y[k].width(), 1e-6);
            EXPECT_NEAR(x[k].height(), y[k].height(), 1e-6);
        }
    }
}

TEST(LongTextLayoutTest, MeasuresPlacesAndSelectsAsALayoutOfTheWholeText) {
    const std::string longParagraph = longTextWords(800, 7);  // past a chunk on its own
    std::string manyParagraphs;
    // This builds 150 paragraphs of 1 to 23 words, each ending in a line feed, so there are many
    // short lines.
    for (int i = 0; i < 150; ++i) manyParagraphs += longTextWords(1 + i % 23, unsigned(i)) + "\n";
    const std::vector<std::string> texts = {
        "",
        "a",
        "one line",
        "ends with a line feed\n",
        "\n\n",
        "first paragraph that wraps within the narrow width of the view\n\nthird\n  indented and spaced   ",
        "mixed scripts: שלום עולם and back, 漢字かな交じり文 wrapped somewhere",
        "עברית בלבד בפסקה הזאת שהיא ארוכה מספיק כדי לגלוש לשורה נוספת\nEnglish after",
        longParagraph,
        manyParagraphs,
    };
    for (auto alignment : {kit::TextAlignment::natural, kit::TextAlignment::center, kit::TextAlignment::right,
                           kit::TextAlignment::justified}) {
        const TextAttributes a = longTextAttributes(alignment);
        for (const auto& text : texts) {
            // Only natural alignment runs the two texts longer than 1000 bytes; the other
            // alignments test the shorter ones.
            if (alignment != kit::TextAlignment::natural && text.size() > 1000) continue;
            expectSameAsWhole(LongTextLayout(text, a, 173), text, a, 173);
        }
    }
}

TEST(LongTextLayoutTest, DrawsTheSamePixelsAsTheWholeTextWithinTheClip) {
    std::string text;
    // Each fifth paragraph is followed by an empty line.
    for (int i = 0; i < 60; ++i) text += longTextWords(3 + i % 17, unsigned(i + 3)) + (i % 5 == 4 ? "\n\n" : "\n");
    const TextAttributes a = longTextAttributes();
    const LongTextLayout lines(text, a, 230);
    const TextLayout whole(text, a, 230);
    const double height = whole.size().height;
    // Taller than 600, the text places the bands at 211.5 and height - 150 well away from the top.
    ASSERT_GT(height, 600);
    // A band in the middle of the text, as a scroll view clips its document.
    for (double top : {0.0, 211.5, height - 150}) {
        kit::Bitmap x(250, 150), y(250, 150);
        for (auto* bitmap : {&x, &y}) {
            // Translating by -top and clipping to the band puts only that 150-pixel strip into the
            // bitmap. Both layouts are drawn into the same rectangle.
            kit::GraphicsContext g(*bitmap, true);
            g.translate(0, -top);
            g.clipToRect({0, top, 250, 150});
            if (bitmap == &x) lines.draw(g, {5, 0, 230, height + 1});
            else whole.draw(g, {5, 0, 230, height + 1});
        }
        int differing = 0;
        for (int py = 0; py < 150; ++py)
            for (int px = 0; px < 250; ++px) differing += x.pixel(px, py) != y.pixel(px, py);
        EXPECT_EQ(differing, 0) << "band from " << top;
    }
}

// An npos in at or length is clamped to the end of the text before use.
struct LongTextEdit {
    const char* what;
    std::size_t at;
    std::size_t length;
    std::string inserted;
};

// The same lines as a layout made afresh of the edited text (whose lines are
// those of the whole text, above).
void expectSameAsFresh(const LongTextLayout& edited, const TextAttributes& a, double width) {
    const LongTextLayout fresh(edited.text(), a, width);
    ASSERT_EQ(edited.lineCount(), fresh.lineCount());
    // Exact equality is required here, unlike the tolerance used against TextLayout: an edited
    // layout must match a fresh one exactly.
    EXPECT_EQ(edited.size().width, fresh.size().width);
    EXPECT_EQ(edited.size().height, fresh.size().height);
    const std::size_t size = edited.text().size();
    // A step of 1 + size / 211 samples about 211 indices; an empty text checks only index 0.
    for (std::size_t i = 0; i <= size; i += 1 + size / 211) {
        const Rect x = edited.insertionPointRect(i), y = fresh.insertionPointRect(i);
        EXPECT_EQ(x.minX(), y.minX()) << "index " << i;
        EXPECT_EQ(x.minY(), y.minY()) << "index " << i;
    }
    for (double py = -3; py < fresh.size().height + 5; py += 13.7)
        EXPECT_EQ(edited.indexAtPoint({width / 3, py}), fresh.indexAtPoint({width / 3, py})) << py;
}

TEST(LongTextLayoutTest, EditsLeaveTheLinesOfAFreshLayout) {
    const TextAttributes a = longTextAttributes();
    std::string text = longTextWords(900, 11) + "\n" + longTextWords(40, 12) + "\n\n" + longTextWords(700, 13);
    LongTextLayout lines(text, a, 190);
    const std::vector<LongTextEdit> edits = {
        {"a letter at the end", std::string::npos, 0, "z"},
        {"a word early in the long paragraph", 40, 0, "inserted "},
        {"a letter that pulls a word back up", 300, 9, ""},
        {"a long word in the middle", 2500, 0, "Supercalifragilisticexpialidocious "},
        {"a line feed splitting a paragraph", 3000, 0, "\n"},
        {"two paragraphs joined", 0, 0, ""},  // set below: the first line feed removed
        {"a pasted page of paragraphs", 1200, 0, "one\ntwo three\n\nfour " + longTextWords(200, 5) + "\n"},
        {"a selection replaced across paragraphs", 100, 4000, "short"},
        {"everything removed", 0, std::string::npos, ""},
        {"typed into the empty text", 0, 0, "again"},
    };
    for (auto edit : edits) {
        SCOPED_TRACE(edit.what);
        // The first line feed is looked up at this point because the edits before it have moved
        // it.
        if (std::string(edit.what) == "two paragraphs joined") {
            edit.at = text.find('\n');
            edit.length = 1;
        }
        // For example, at = npos becomes the text's size, so "z" is appended. A length of npos
        // takes the rest of the text, which empties it when at is 0.
        const std::size_t at = std::min(edit.at, text.size());
        const std::size_t length = std::min(edit.length, text.size() - at);
        text.replace(at, length, edit.inserted);
        // The same replacement is applied to the string and to the layout, and the text is
        // compared before the lines are.
        lines.replace(at, length, edit.inserted);
        ASSERT_EQ(lines.text(), text);
        expectSameAsFresh(lines, a, 190);
    }
}

TEST(LongTextLayoutTest, AKeyInALongTextLaysOutAFewLines) {
    const TextAttributes a = longTextAttributes();
    // One paragraph of some 20,000 characters, and a text of many.
    for (const std::string& text : {longTextWords(3000, 21), [] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += longTextWords(12, unsigned(i)) + "\n";
             return s;
         }()}) {
        LongTextLayout lines(text, a, 300);
        ASSERT_GT(lines.lineCount(), 100);
        std::size_t at = text.size() / 2;
        // Starting at a space after the middle, the typed letters extend the text right where a
        // word ends.
        at = text.find(' ', at);
        for (const char* key : {"k", "e", "y", " "}) {
            const std::size_t before = lines.linesLaidOut();
            lines.replace(at, 0, key);
            ++at;
            // linesLaidOut counts the lines laid out so far. Each keystroke may add at most 40,
            // and asking for the caret afterwards may add at most 2.
            EXPECT_LE(lines.linesLaidOut() - before, 40u) << "key " << key;
            const std::size_t asked = lines.linesLaidOut();
            lines.insertionPointRect(at);
            EXPECT_LE(lines.linesLaidOut() - asked, 2u);
        }
        const std::size_t before = lines.linesLaidOut();
        // This deletes the last character typed, the space.
        lines.replace(at - 1, 1, "");
        EXPECT_LE(lines.linesLaidOut() - before, 40u) << "delete";
    }
}

}  // namespace
