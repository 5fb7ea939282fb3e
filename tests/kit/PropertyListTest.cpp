/*
 * Checks the property-list reader and writer end to end. Values are serialised to XML or binary
 * and parsed back. Malformed or hostile input must be refused with an error message, and values
 * out of range become missing entries with notes. Small helpers build raw inputs by hand,
 * including binary lists assembled object by object, so the tests can reach cases no writer
 * produces. The last tests use a temporary folder to check how settings files load, how their size
 * is predicted, and that a failed atomic write leaves the old file in place.
 */
#include "kit/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "TempFolder.h"

namespace {

using kit::Array;
using kit::Data;
using kit::Date;
using kit::Dictionary;
using kit::LoadResult;
using kit::PropertyListFormat;
using kit::Value;

// Views the characters as bytes without copying, so the span must not outlive s; in each call here
// the string lives until the parse returns.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Passes no notes list, so values that cannot be kept are not reported to the caller here.
std::optional<Value> parse(std::string_view s, std::string* error = nullptr) { return kit::parsePropertyList(bytesOf(s), error); }

// Serialises and parses straight back. A parse failure counts as a non-fatal test failure carrying
// the parser's message, and the empty optional is returned.
std::optional<Value> roundTrip(const Value& v, PropertyListFormat format) {
    auto bytes = kit::serializePropertyList(v, format);
    std::string error;
    auto back = kit::parsePropertyList(bytes, &error);
    EXPECT_TRUE(back) << error;
    return back;
}

// A value of every type, nested, as a settings dictionary holds them.
Dictionary everyType() {
    // Covers the edges each format must keep: both INT64 limits, a real that is a whole number,
    // 0.1 (which has no exact binary form), dates on both sides of the reference date, data
    // holding NUL bytes, empty containers, and a string with characters XML must escape.
    return Dictionary{
        {"bool", true},
        {"false", false},
        {"int", 42},
        {"negative", -7},
        {"min", INT64_MIN},
        {"max", INT64_MAX},
        {"real", 0.1},
        {"bigReal", -1.5e300},
        {"wholeReal", 3.0},
        {"string", "Tuck & <restore> \"é\" ✓"},
        {"empty", ""},
        {"date", Date{726000000}},
        {"negativeDate", Date{-86400}},
        {"data", Data{0, 1, 2, 0xff, 0}},
        {"emptyData", Data{}},
        {"array", Array{1, "two", 3.5, Array{}, Dictionary{}}},
        {"dict", Dictionary{{"keyCode", 46}, {"modifierFlags", 0x100000}, {"nested", Dictionary{{"deep", Array{true}}}}}},
    };
}

TEST(PropertyListTest, EveryTypeSurvivesBothFormatsDistinctly) {
    const Value original(everyType());
    // The same original goes through each format separately, so a loss in one cannot be hidden by
    // the other.
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        SCOPED_TRACE(format == PropertyListFormat::xml ? "xml" : "binary");
        auto back = roundTrip(original, format);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, original);
        // Types stay apart: 1, true and 1.0 are three different values.
        EXPECT_TRUE(back->find("bool")->isBool());
        EXPECT_TRUE(back->find("int")->isInteger());
        EXPECT_TRUE(back->find("wholeReal")->isReal());
        EXPECT_TRUE(back->find("date")->isDate());
        EXPECT_TRUE(back->find("emptyData")->isData());
    }
}

TEST(PropertyListTest, DatesKeepSecondsInXmlAndMicrosecondsInBinary) {
    struct Case {
        double seconds;
        double xml;
        double binary;
    };
    // 2100-01-01 is 99 years with 24 leap days after 2001-01-01: 36159 days.
    // 10000-01-01 is 2921574 days after it; the last second of 9999 is the
    // latest date written.
    for (auto c : {Case{726000000.25, 726000000, 726000000.25}, Case{-100.75, -100, -100.75}, Case{0.5, 0, 0.5},
                   Case{36159.0 * 86400, 36159.0 * 86400, 36159.0 * 86400},
                   Case{1e12, 2921574.0 * 86400 - 1, 2921574.0 * 86400}}) {
        SCOPED_TRACE(c.seconds);
        Value v(Dictionary{{"d", Date{c.seconds}}});
        // XML drops the fraction toward zero: 726000000.25 gives 726000000, and -100.75 gives
        // -100, not -101. 1e12 lies past the last writable date, so it comes back as 2921574 ×
        // 86400 − 1 = 252423993599.
        EXPECT_DOUBLE_EQ(roundTrip(v, PropertyListFormat::xml)->find("d")->asDate()->secondsSinceReferenceDate, c.xml);
        // Binary keeps the fraction within the 1e-3 tolerance, yet it also clamps 1e12, here to
        // 252423993600, the first second of year 10000.
        EXPECT_NEAR(roundTrip(v, PropertyListFormat::binary)->find("d")->asDate()->secondsSinceReferenceDate, c.binary, 1e-3);
    }
}

// Early years are written with four digits, as every reader of the XML form
// expects. 0001-01-01 is 730485 days before 2001-01-01 (2000 years, 485 leap
// days); 0999-01-01 is 365973 days before it (1002 years, 243 leap days).
TEST(PropertyListTest, EarlyYearsAreWrittenWithFourDigits) {
    struct Case {
        double seconds;
        const char* written;
    };
    for (auto c : {Case{-730485.0 * 86400, "<date>0001-01-01T00:00:00Z</date>"},
                   Case{-365973.0 * 86400, "<date>0999-01-01T00:00:00Z</date>"},
                   Case{0, "<date>2001-01-01T00:00:00Z</date>"}}) {
        SCOPED_TRACE(c.written);
        Value v(Dictionary{{"d", Date{c.seconds}}});
        // The written text is searched for the exact date element, then the round trip must give
        // back the same seconds, so the four-digit year is also read correctly.
        const auto bytes = kit::serializePropertyList(v, PropertyListFormat::xml);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        EXPECT_DOUBLE_EQ(roundTrip(v, PropertyListFormat::xml)->find("d")->asDate()->secondsSinceReferenceDate, c.seconds);
    }
}

TEST(PropertyListTest, ValuesNoReaderCouldKeepAreReadAsMissingWithANote) {
    // The bad values are integers beyond the INT64 range and an integer with trailing letters. 010
    // must read as decimal ten, not octal, and 0x10 as sixteen. The spaces around min are trimmed.
    // The comment and the CDATA section hold integer-like text that must not become values.
    const std::string xml = R"(<plist><dict>
	<key>big</key><integer>99999999999999999999</integer>
	<key>low</key><integer>-9223372036854775809</integer>
	<key>max</key><integer>9223372036854775807</integer>
	<key>min</key><integer> -9223372036854775808 </integer>
	<key>leadingZero</key><integer>010</integer>
	<key>hex</key><integer>0x10</integer>
	<key>word</key><integer>12abc</integer>
	<key>list</key><array><integer>1</integer><integer>18446744073709551616</integer><date>2100-01-01T00:00:00Z</date></array>
	<key>late</key><date>2069-01-19T03:14:08Z</date>
	<key>early</key><date>1932-12-13T20:45:51Z</date>
	<!-- <integer>99999999999999999999</integer> -->
	<key>text</key><string><![CDATA[<integer>010</integer>]]></string>
</dict></plist>)";
    std::string error;
    std::vector<std::string> notes;
    // The third argument collects one note per dropped value; the parse itself still succeeds.
    auto v = kit::parsePropertyList(bytesOf(xml), &error, &notes);
    ASSERT_TRUE(v) << error;
    // 2100-01-01: 36159 days after 2001-01-01. 2069-01-19T03:14:08 is 2^31
    // seconds after it, 1932-12-13T20:45:51 is 2^31 + 1 seconds before.
    EXPECT_EQ(*v, Value(Dictionary{
                      {"max", INT64_MAX},
                      {"min", INT64_MIN},
                      {"leadingZero", 10},
                      {"hex", 16},
                      {"list", Array{1, Date{36159.0 * 86400}}},
                      {"late", Date{2147483648.0}},
                      {"early", Date{-2147483649.0}},
                      {"text", "<integer>010</integer>"},
                  }));
    // Exactly four notes. big and low lie past the INT64 limits, with low one below INT64_MIN.
    // word has trailing letters, and the array's 2^64 overflows.
    ASSERT_EQ(notes.size(), 4u);
    // Notes quote keys and give array positions in brackets after them, so the second element of
    // list is "list"[1].
    for (std::string where : {"\"big\"", "\"low\"", "\"word\"", "\"list\"[1]"}) {
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
            return n.find(" at " + where + " is read as missing") != std::string::npos;
        })) << where;
    }
}

TEST(PropertyListTest, NotesAboutMissingValuesAreBounded) {
    std::string xml = "<plist><array>";
    // kMaxPropertyListNotes + 5 overflowing integers come before one good integer, to show parsing
    // carries on past them.
    for (std::size_t i = 0; i < kit::kMaxPropertyListNotes + 5; ++i) xml += "<integer>99999999999999999999</integer>";
    xml += "<integer>7</integer></array></plist>";
    std::vector<std::string> notes;
    EXPECT_EQ(kit::parsePropertyList(bytesOf(xml), nullptr, &notes), Value(Array{7}));
    // Notes stop at the limit and one summary line counts the rest, giving limit + 1 notes; with 5
    // values past the limit the summary says 5.
    ASSERT_EQ(notes.size(), kit::kMaxPropertyListNotes + 1);
    EXPECT_EQ(notes.back(), "and 5 more values are read as missing");
}

TEST(PropertyListTest, NullsInsideContainersAreNotStored) {
    Value v(Dictionary{{"gone", kit::Null{}}, {"list", Array{1, kit::Null{}, 2}}});
    auto back = roundTrip(v, PropertyListFormat::xml);
    // Nulls are left out when written: the key "gone" disappears and the array closes up to {1,
    // 2}.
    EXPECT_EQ(*back, Value(Dictionary{{"list", Array{1, 2}}}));
}

TEST(PropertyListTest, ReadsXmlWrittenByHand) {
    // A hand-written file with the usual prolog and doctype. Its comment holds a closing tag that
    // must not end the dictionary, and it has self-closing empty containers and base64 data.
    auto v = parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- a comment </dict> -->
	<key>enableDebugLogs</key><true/>
	<key>eventHandlingDefault</key><integer>1</integer>
	<key>appRules</key><array><dict/><dict/><array/></array>
	<key>FBLastUsed</key><date>2024-01-01T00:00:00Z</date>
	<key>blob</key><data>AAEC</data>
</dict>
</plist>)");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->find("enableDebugLogs"), Value(true));
    EXPECT_EQ(*v->find("eventHandlingDefault"), Value(1));
    EXPECT_EQ(v->find("appRules")->asArray()->size(), 3u);
    EXPECT_EQ(*v->find("FBLastUsed"), Value(Date{725760000}));
    EXPECT_EQ(*v->find("blob"), Value(Data{0, 1, 2}));
}

TEST(PropertyListTest, RejectsWhatIsNoPropertyList) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case must fail with a non-empty error: plain text, JSON, XML cut short or left
    // unclosed, and a binary header with nothing valid behind it.
    const Case cases[] = {
        {"empty", ""},
        {"text", "hello"},
        {"truncated xml", "<plist><dict><key>a</key><integer>1</integer>"},
        {"unclosed tags", "<plist><array><array><array></plist>"},
        {"json", R"({"a": 1})"},
        {"binary header only", "bplist00"},
        {"binary garbage", std::string("bplist00") + std::string(40, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parse(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PropertyListTest, SettingsFormRequiresADictionaryRoot) {
    std::string error;
    // The settings reader refuses a valid list whose root is an array and reports this exact
    // message; an empty dictionary root passes.
    EXPECT_FALSE(kit::parseSettingsDictionary(bytesOf("<plist><array><integer>1</integer></array></plist>"), &error));
    EXPECT_EQ(error, "the root is not a dictionary");
    EXPECT_TRUE(kit::parseSettingsDictionary(bytesOf("<plist><dict/></plist>"), &error));
}

// Builds depth nested empty arrays, with between placed after each opening tag: nestedXml(2, "x")
// gives <plist><array>x<array>x</array></array></plist>.
std::string nestedXml(int depth, std::string_view between = "") {
    std::string s = "<plist>";
    for (int i = 0; i < depth; ++i) {
        s += "<array>";
        s += between;
    }
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

TEST(PropertyListTest, XmlNestingIsBoundedBeforeParsing) {
    // Exactly kMaxPropertyListDepth levels pass and one more fails, so the limit is inclusive.
    EXPECT_TRUE(parse(nestedXml(kit::kMaxPropertyListDepth)));
    std::string error;
    EXPECT_FALSE(parse(nestedXml(kit::kMaxPropertyListDepth + 1), &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    // Far beyond what the library could free without running out of stack,
    // yet within the size limit.
    std::string million = "<plist>";
    // A million opening tags with no closing ones must be refused from the opening tags alone.
    for (int i = 0; i < 1'000'000; ++i) million += "<array>";
    ASSERT_LT(million.size(), kit::kMaxPropertyListBytes);
    EXPECT_FALSE(parse(million));
    // Closing tags hidden in comments and instructions do not hide depth.
    EXPECT_FALSE(parse(nestedXml(kit::kMaxPropertyListDepth + 1, "<!-- </array> --><?pi </array> ?>")));
    // Upper-case tags count as well.
    std::string upper = nestedXml(kit::kMaxPropertyListDepth + 1);
    // Replaces each opening tag in place; searching again from p + 1 moves past the tag just
    // replaced, which no longer matches.
    for (std::size_t p = upper.find("<array>"); p != std::string::npos; p = upper.find("<array>", p + 1)) upper.replace(p, 7, "<ARRAY>");
    EXPECT_FALSE(parse(upper));
}

TEST(PropertyListTest, ManySiblingsAreNotDepth) {
    std::string s = "<plist><array>";
    // Even positions add an array holding a dictionary and odd ones an empty dictionary, so none
    // of the 5000 children goes more than three levels below the root.
    for (int i = 0; i < 5000; ++i) s += i % 2 ? "<dict/>" : "<array><dict></dict></array>";
    s += "</array></plist>";
    auto v = parse(s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->asArray()->size(), 5000u);
}

// A binary property list from raw objects (two-byte references and offsets).
std::string binaryPlist(const std::vector<std::string>& objects, int top = 0) {
    // Writes v as two big-endian bytes; values above 65535 would lose their high bits, so these
    // lists must stay small.
    auto be16 = [](std::size_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    // Objects follow the eight-byte header in the given order, and their starting offsets become
    // the offset table, so reference i means the i-th string.
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    std::size_t table = out.size();
    for (auto off : offsets) out += be16(off);
    // The 32-byte trailer holds six unused bytes and the offset and reference sizes. Then come the
    // object count, the top object's index and the offset table's position, each an eight-byte
    // big-endian number whose upper six bytes are zero. For {arrayObject({1, 1, 1}), integerOne}
    // the objects start at 8 and 15 and the table at 17.
    std::string trailer(6, '\0');
    trailer += '\x02';  // offset size
    trailer += '\x02';  // reference size
    trailer += std::string(6, '\0') + be16(objects.size());
    trailer += std::string(6, '\0') + be16(static_cast<std::size_t>(top));
    trailer += std::string(6, '\0') + be16(table);
    return out + trailer;
}

std::string arrayObject(std::initializer_list<int> refs) {
    // The low four bits of the marker carry the reference count, so more than 15 references would
    // spill into the marker. Each reference follows as two big-endian bytes, matching the
    // reference size the trailer declares.
    std::string o(1, static_cast<char>(0xA0 | refs.size()));
    for (int r : refs) {
        o += static_cast<char>(r >> 8);
        o += static_cast<char>(r & 0xff);
    }
    return o;
}

// Objects first..first+length-1, each holding the next; the last holds `last`
// (or nothing when last < 0).
void appendChain(std::vector<std::string>& objects, int length, int last = -1) {
    // Indices continue from what objects already holds, so chains can be appended one after
    // another: on an empty list, appendChain(objects, 3) gives 0 holding 1, 1 holding 2, and 2
    // empty.
    int first = static_cast<int>(objects.size());
    for (int i = 0; i + 1 < length; ++i) objects.push_back(arrayObject({first + i + 1}));
    objects.push_back(last < 0 ? arrayObject({}) : arrayObject({last}));
}

TEST(PropertyListTest, BinaryObjectGraphIsChecked) {
    const std::string integerOne("\x10\x01", 2);
    // A shared leaf is fine: writers share equal objects.
    auto shared = parse(binaryPlist({arrayObject({1, 1, 1}), integerOne}));
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, Value(Array{1, 1, 1}));

    std::string error;
    // Object 0 holds 1 and 1 holds 0, a cycle of two that the error must name.
    EXPECT_FALSE(parse(binaryPlist({arrayObject({1}), arrayObject({0})}), &error));
    EXPECT_NE(error.find("cycle"), std::string::npos) << error;
    // An array holding itself is the shortest cycle.
    EXPECT_FALSE(parse(binaryPlist({arrayObject({0})}), &error));
    // Reference 5 points past the single object in the table.
    EXPECT_FALSE(parse(binaryPlist({arrayObject({5})}), &error));
    EXPECT_NE(error.find("out of bounds"), std::string::npos) << error;

    // Each level refers twice to the next: 2^40 nodes in 200 bytes. The
    // library would expand every one of them.
    std::vector<std::string> bomb;
    // Object i refers twice to i + 1 and object 40 is the integer, so full expansion would yield
    // 2^40 leaves; the parse must stop on a node count, well within five seconds.
    for (int i = 0; i < 40; ++i) bomb.push_back(arrayObject({i + 1, i + 1}));
    bomb.push_back(integerOne);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(parse(binaryPlist(bomb), &error));
    EXPECT_NE(error.find("too many nodes"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// libplist takes NUL characters into its text and then aborts on an assertion
// when the text is read out; such input never reaches it.
TEST(PropertyListTest, TextWithNulCharactersIsRefused) {
    using namespace std::string_literals;
    std::string error;
    // Both the string and the key carry a NUL inside otherwise valid markup. The s suffix keeps
    // the bytes after the NUL, which a plain literal would cut off.
    EXPECT_FALSE(parse("<plist><dict><key>k</key><string>a\0b</string></dict></plist>"s, &error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(parse("<plist><dict><key>k\0</key><true/></dict></plist>"s, &error));
    const std::string asciiWithNul = "\x53" "a\0b"s;             // ASCII text of 3 characters
    const std::string utf16WithNul = "\x62" "\0a\0\0"s;         // UTF-16 text of 2 characters
    const std::string utf16Fine = "\x62" "\0a\0b"s;
    EXPECT_FALSE(parse(binaryPlist({arrayObject({1}), asciiWithNul}), &error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(parse(binaryPlist({arrayObject({1}), utf16WithNul}), &error));
    // The same kind of text without a NUL parses, so the refusal comes from the NUL and not from
    // UTF-16 text as such.
    EXPECT_EQ(parse(binaryPlist({arrayObject({1}), utf16Fine})), Value(Array{"ab"}));
}

TEST(PropertyListTest, TextIsAlwaysWrittenAsOtherReadersAcceptIt) {
    // Invalid UTF-8, control characters and the two non-characters XML
    // forbids become U+FFFD, in keys and values; tab and line feed stay.
    Value v(Dictionary{{"bad\xff", "a\xb2\x87z"},
                       {"control", std::string("a\x01" "b\x1f" "\0" "c", 6)},
                       {"nonCharacter", "\xEF\xBF\xBE"},
                       {"fine", "Tüçkäway ✓ 😀\tend\n"}});
    // Each bad byte becomes its own U+FFFD. The two invalid bytes in "a\xb2\x87z" give two. The
    // six bytes a, 0x01, b, 0x1f, NUL, c give a, U+FFFD, b, U+FFFD, U+FFFD, c.
    const Value expected(Dictionary{{"bad\uFFFD", "a\uFFFD\uFFFDz"},
                                    {"control", "a\uFFFDb\uFFFD\uFFFDc"},
                                    {"nonCharacter", "\uFFFD"},
                                    {"fine", "Tüçkäway ✓ 😀\tend\n"}});
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        SCOPED_TRACE(format == PropertyListFormat::xml ? "xml" : "binary");
        // Both formats write the same repaired text, so a reader of either sees identical strings.
        EXPECT_EQ(*roundTrip(v, format), expected);
    }
    const auto xml = kit::serializePropertyList(v);
    EXPECT_TRUE(kit::isPropertyListText(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size())));
    // Read from a file that holds such bytes, text is the same.
    EXPECT_EQ(parse("<plist><dict><key>k\xfe</key><string>a\xff\x02</string></dict></plist>"),
              Value(Dictionary{{"k\uFFFD", "a\uFFFD\uFFFD"}}));
    // conformToPropertyList applies the same repair in place, without serialising, and must agree
    // with what the writers produce.
    Value conformed = v;
    kit::conformToPropertyList(conformed);
    EXPECT_EQ(conformed, expected);
}

TEST(PropertyListTest, TheSizeOfASettingsFileIsTheSumOfItsEntries) {
    Value deep = Array{};
    // Each pass wraps the previous value, so deep ends with kMaxPropertyListDepth + 1 nested
    // arrays.
    for (int i = 0; i < kit::kMaxPropertyListDepth; ++i) deep = Array{deep};
    const Dictionary cases[] = {
        {},
        {{"a", 1}},
        everyType(),
        {{"escaped <&>", "x & y < z > \"q\""}, {"bad\xff", "\x01"}, {"long", std::string(5000, 'w')}},
    };
    for (const auto& d : cases) {
        std::size_t bytes = 0;
        // settingsEntrySize gives the exact bytes one entry adds, and value() would throw for an
        // entry too deep. settingsFileSize adds the wrapper for the given entry count. The total
        // must match the real output byte for byte, escapes and U+FFFD repairs included.
        for (const auto& [k, v] : d) bytes += kit::settingsEntrySize(k, v).value();
        EXPECT_EQ(kit::settingsFileSize(bytes, d.size()), kit::serializePropertyList(Value(d)).size()) << Value(d).description();
    }
    // One level below the root is taken by the entry itself.
    EXPECT_EQ(kit::settingsEntrySize("deep", deep), std::nullopt);
    // A null entry is not written, so it adds nothing.
    EXPECT_EQ(kit::settingsEntrySize("gone", Value(kit::Null{})), 0u);
}

TEST(PropertyListTest, BinaryNestingIsBounded) {
    std::vector<std::string> atLimit;
    appendChain(atLimit, kit::kMaxPropertyListDepth);
    // A chain of exactly kMaxPropertyListDepth arrays parses; one more level fails, as with XML.
    EXPECT_TRUE(parse(binaryPlist(atLimit)));

    std::vector<std::string> tooDeep;
    appendChain(tooDeep, kit::kMaxPropertyListDepth + 1);
    std::string error;
    EXPECT_FALSE(parse(binaryPlist(tooDeep), &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;

    // Depth reached through a subtree seen before: the top holds a chain of
    // 200 and a chain of 100 that ends in the first chain again.
    std::vector<std::string> viaShared;
    appendChain(viaShared, 200);      // objects 0..199
    appendChain(viaShared, 100, 0);   // objects 200..299, the last holding object 0
    // The top is object 300 and holds 0 and 200. Through 200 the path is 1 + 100 + 200 = 301
    // arrays deep, while the direct path to object 0 is only 201. The parse must still reject, so
    // the depth of object 0 cannot come from whichever path reaches it first.
    viaShared.push_back(arrayObject({0, 200}));
    EXPECT_FALSE(parse(binaryPlist(viaShared, 300), &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

TEST(PropertyListTest, FileLoadTellsMissingUnreadableAndUnparsableApart) {
    kittest::TempFolder tmp;
    auto good = tmp.path() / "good.plist";
    // Each file stands for one status: a good file, bytes that are no property list, a valid list
    // with an array root, and a folder where a file is expected.
    ASSERT_TRUE(kit::writePropertyListFileAtomically(good, Value(everyType()), nullptr));
    kittest::writeFile(tmp.path() / "garbage.plist", "not a plist");
    kittest::writeFile(tmp.path() / "array.plist", "<plist><array/></plist>");
    std::filesystem::create_directory(tmp.path() / "folder.plist");

    EXPECT_EQ(kit::loadSettingsFile(good).status, LoadResult::Status::loaded);
    EXPECT_EQ(*kit::loadSettingsFile(good).value, Value(everyType()));
    EXPECT_EQ(kit::loadSettingsFile(tmp.path() / "none.plist").status, LoadResult::Status::missing);
    // The folder exists but cannot be read as a file, so it counts as unreadable rather than
    // missing.
    EXPECT_EQ(kit::loadSettingsFile(tmp.path() / "folder.plist").status, LoadResult::Status::unreadable);
    EXPECT_EQ(kit::loadSettingsFile(tmp.path() / "garbage.plist").status, LoadResult::Status::unparsable);
    EXPECT_EQ(kit::loadSettingsFile(tmp.path() / "array.plist").status, LoadResult::Status::unparsable);
    // The array root fails only the settings loader; the general loader accepts it.
    EXPECT_EQ(kit::loadPropertyListFile(tmp.path() / "array.plist").status, LoadResult::Status::loaded);

    auto big = tmp.path() / "big.plist";
    // One byte over kMaxPropertyListBytes; it is refused by size and still reported as unparsable.
    kittest::writeFile(big, std::string(kit::kMaxPropertyListBytes + 1, ' '));
    auto r = kit::loadSettingsFile(big);
    EXPECT_EQ(r.status, LoadResult::Status::unparsable);
    EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;
}

TEST(PropertyListTest, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
    kittest::TempFolder tmp;
    // The Library/Preferences folders do not exist yet, so the write has to create them.
    auto path = tmp.path() / "Library" / "Preferences" / "a.plist";
    ASSERT_TRUE(kit::writePropertyListFileAtomically(path, Value(Dictionary{{"v", 1}}), nullptr));
    ASSERT_TRUE(kit::writePropertyListFileAtomically(path, Value(Dictionary{{"v", 2}}), nullptr));
    EXPECT_EQ(*kit::loadSettingsFile(path).value, Value(Dictionary{{"v", 2}}));
    // The file is written as XML.
    EXPECT_NE(kittest::readFile(path).find("<?xml"), std::string::npos);
    int files = 0;
    // Only a.plist may remain, with no temporary file from either write left beside it.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(PropertyListTest, AtomicWriteFailureKeepsTheOldFile) {
    kittest::TempFolder tmp;
    kittest::writeFile(tmp.path() / "blocker", "a file where a folder should be");
    std::string error;
    // A regular file sits where a parent folder is needed, so the write must fail and say why.
    EXPECT_FALSE(kit::writePropertyListFileAtomically(tmp.path() / "blocker" / "a.plist", Value(Dictionary{}), &error));
    EXPECT_FALSE(error.empty());

    // Too deep to serialise: the old contents stay.
    auto path = tmp.path() / "a.plist";
    ASSERT_TRUE(kit::writePropertyListFileAtomically(path, Value(Dictionary{{"v", 1}}), nullptr));
    Value deep = Array{};
    // Five levels past the limit, so serialising fails and the file keeps its old contents.
    for (int i = 0; i < kit::kMaxPropertyListDepth + 5; ++i) deep = Array{deep};
    EXPECT_FALSE(kit::writePropertyListFileAtomically(path, Value(Dictionary{{"deep", deep}}), &error));
    EXPECT_EQ(*kit::loadSettingsFile(path).value, Value(Dictionary{{"v", 1}}));

    // Larger than any reader here takes: never written.
    error.clear();
    // The string alone is kMaxPropertyListBytes long, so with the XML around it the output is over
    // the limit, and the writer refuses it rather than leave a file the loaders would reject.
    EXPECT_FALSE(kit::writePropertyListFileAtomically(path, Value(Dictionary{{"big", std::string(kit::kMaxPropertyListBytes, 'x')}}), &error));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
    EXPECT_EQ(*kit::loadSettingsFile(path).value, Value(Dictionary{{"v", 1}}));
}

}  // namespace
