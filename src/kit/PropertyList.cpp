#include "kit/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "kit/RegularFile.h"

namespace kit {
namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct CFree {
    void operator()(void* p) const { std::free(p); }
};
using CString = std::unique_ptr<char, CFree>;

constexpr std::string_view kBinaryMagic = "bplist00";

bool isBinary(std::span<const std::uint8_t> b) {
    return b.size() >= kBinaryMagic.size() && std::memcmp(b.data(), kBinaryMagic.data(), kBinaryMagic.size()) == 0;
}

// ---------------------------------------------------------------------------
// Pre-checks. libplist recurses over the tree when it parses the binary form
// and when it frees any tree, and it expands objects that the binary form
// shares between several parents. These checks bound depth and size before
// libplist sees the bytes. They over-estimate where the two readings could
// differ, so that a deeper tree can never slip through.

bool matchAt(std::span<const std::uint8_t> b, std::size_t i, std::string_view s, bool ignoreCase = false) {
    if (b.size() - i < s.size()) return false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        auto c = static_cast<char>(b[i + k]);
        if (ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != s[k]) return false;
    }
    return true;
}

bool isXmlSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// At i starts "<array" or "<dict" (name length n): is this exactly an empty
// element ("<array/>", "<dict />")?
bool isEmptyElement(std::span<const std::uint8_t> b, std::size_t i, std::size_t n) {
    std::size_t k = i + n;
    while (k < b.size() && isXmlSpace(b[k])) ++k;
    return matchAt(b, k, "/>");
}

// At i starts "</array" or "</dict" (length n): a complete closing tag?
bool isClosingTag(std::span<const std::uint8_t> b, std::size_t i, std::size_t n) {
    std::size_t k = i + n;
    while (k < b.size() && isXmlSpace(b[k])) ++k;
    return k < b.size() && b[k] == '>';
}

// Nesting depth of arrays and dictionaries in XML text, and no NUL bytes
// (not allowed in XML; libplist would take them into its text and then fail
// an assertion when the text is read out). Every opening tag
// counts, also inside comments, CDATA and processing instructions; closing
// tags count only in plain markup; after any other declaration inside the
// document no closing tag counts any more.
bool checkXml(std::span<const std::uint8_t> b, std::string* error) {
    enum class State { markup, comment, cdata, instruction } state = State::markup;
    bool closesCount = true;
    bool opened = false;
    int depth = 0;
    std::size_t i = 0;
    if (const void* nul = std::memchr(b.data(), 0, b.size())) {
        if (error) *error = fmt::format("NUL byte at {}: not XML", static_cast<const std::uint8_t*>(nul) - b.data());
        return false;
    }
    while (i < b.size()) {
        if (state == State::comment && matchAt(b, i, "-->")) {
            state = State::markup;
            i += 3;
            continue;
        }
        if (state == State::cdata && matchAt(b, i, "]]>")) {
            state = State::markup;
            i += 3;
            continue;
        }
        if (state == State::instruction && matchAt(b, i, "?>")) {
            state = State::markup;
            i += 2;
            continue;
        }
        if (b[i] != '<') {
            ++i;
            continue;
        }
        if (state == State::markup) {
            if (matchAt(b, i, "<!--")) {
                state = State::comment;
                i += 4;
                continue;
            }
            if (matchAt(b, i, "<![CDATA[")) {
                state = State::cdata;
                i += 9;
                continue;
            }
            if (matchAt(b, i, "<?")) {
                state = State::instruction;
                i += 2;
                continue;
            }
            if (matchAt(b, i, "<!")) {
                if (opened) closesCount = false;
                i += 2;
                continue;
            }
            if (closesCount && depth > 0 &&
                ((matchAt(b, i, "</array") && isClosingTag(b, i, 7)) || (matchAt(b, i, "</dict") && isClosingTag(b, i, 6)))) {
                --depth;
                i += 2;
                continue;
            }
        }
        std::size_t n = matchAt(b, i, "<array", true) ? 6 : matchAt(b, i, "<dict", true) ? 5 : 0;
        if (n != 0 && !isEmptyElement(b, i, n)) {
            opened = true;
            if (++depth > kMaxPropertyListDepth) {
                if (error) *error = fmt::format("nested deeper than {} levels (at byte {})", kMaxPropertyListDepth, i);
                return false;
            }
        }
        ++i;
    }
    return true;
}

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
    return v;
}

// The object graph of the binary form: every reference inside the bounds, no
// cycles, depth and the number of nodes after expansion of shared objects
// within the limits. Leaves are not looked at: libplist checks them.
bool checkBinaryStructure(std::span<const std::uint8_t> b, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = "malformed binary property list: " + why;
        return false;
    };
    constexpr std::size_t trailerSize = 32;
    if (b.size() < kBinaryMagic.size() + trailerSize) return fail("too short");
    const std::uint8_t* trailer = b.data() + b.size() - trailerSize;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const std::uint64_t topObject = readBigEndian(trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const std::uint64_t tableEnd = b.size() - trailerSize;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return fail("bad integer sizes");
    if (objectCount == 0 || topObject >= objectCount) return fail("bad object count");
    if (tableOffset < kBinaryMagic.size() || tableOffset > tableEnd) return fail("bad offset table");
    if (objectCount > (tableEnd - tableOffset) / offsetSize) return fail("offset table out of bounds");

    struct Children {
        std::uint64_t first = 0;  // byte position of the first reference
        std::uint64_t count = 0;  // number of references
    };
    // Reads the references of object `index` (count 0 for leaves). Text
    // objects are checked for NUL characters, which libplist cannot hand out.
    auto childrenOf = [&](std::uint64_t index, Children& out) -> bool {
        std::uint64_t offset = readBigEndian(b.data() + tableOffset + index * offsetSize, offsetSize);
        if (offset < kBinaryMagic.size() || offset >= tableOffset) return fail("object offset out of bounds");
        std::uint8_t marker = b[offset];
        std::uint8_t type = marker >> 4;
        out = {};
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        const bool text = type == 0x5 || type == 0x6;
        if (!container && !text) return true;
        std::uint64_t count = marker & 0x0F;
        std::uint64_t pos = offset + 1;
        if (count == 0x0F) {
            if (pos >= tableOffset) return fail("truncated count");
            std::uint8_t intMarker = b[pos];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return fail("bad count");
            std::uint64_t width = 1u << (intMarker & 0x0F);
            if (tableOffset - pos - 1 < width) return fail("truncated count");
            count = readBigEndian(b.data() + pos + 1, width);
            pos += 1 + width;
        }
        if (text) {
            const std::uint64_t unit = type == 0x6 ? 2 : 1;
            if (count > (tableOffset - pos) / unit) return fail("text out of bounds");
            for (std::uint64_t k = 0; k < count; ++k) {
                if (b[pos + k * unit] == 0 && (unit == 1 || b[pos + k * unit + 1] == 0)) return fail("text with a NUL character");
            }
            return true;
        }
        std::uint64_t refs = type == 0xD ? 2 : 1;
        if (count > (tableOffset - pos) / refSize / refs) return fail("references out of bounds");
        out.first = pos;
        out.count = count * refs;
        return true;
    };

    struct Info {
        bool done = false;
        std::uint64_t nodes = 0;  // nodes after expansion
        int height = 0;           // levels, a leaf being 1
    };
    struct Frame {
        std::uint64_t index;
        Children children;
        std::uint64_t next = 0;
        std::uint64_t nodes = 1;
        int height = 1;
    };
    std::unordered_map<std::uint64_t, Info> seen;
    std::vector<Frame> stack;
    auto push = [&](std::uint64_t index) -> bool {
        if (stack.size() >= static_cast<std::size_t>(kMaxPropertyListDepth)) {
            return fail(fmt::format("nested deeper than {} levels", kMaxPropertyListDepth));
        }
        auto [it, inserted] = seen.try_emplace(index);
        if (!inserted) return fail("reference cycle");
        if (seen.size() > kMaxPropertyListNodes) return fail("too many objects");
        Frame f{index, {}};
        if (!childrenOf(index, f.children)) return false;
        stack.push_back(f);
        return true;
    };
    if (!push(topObject)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.children.count) {
            Info& info = seen[f.index];
            info.done = true;
            info.nodes = f.nodes;
            info.height = f.height;
            Frame finished = f;
            stack.pop_back();
            if (!stack.empty()) {
                Frame& parent = stack.back();
                parent.nodes += finished.nodes;
                parent.height = std::max(parent.height, finished.height + 1);
                if (parent.nodes > kMaxPropertyListNodes) return fail("too many nodes");
            }
            continue;
        }
        std::uint64_t child = readBigEndian(b.data() + f.children.first + f.next * refSize, refSize);
        ++f.next;
        if (child >= objectCount) return fail("reference out of bounds");
        auto it = seen.find(child);
        if (it == seen.end()) {
            if (!push(child)) return false;
            continue;
        }
        if (!it->second.done) return fail("reference cycle");
        // A shared object: it counts again, with its whole subtree.
        f.nodes += it->second.nodes;
        f.height = std::max(f.height, it->second.height + 1);
        if (f.nodes > kMaxPropertyListNodes) return fail("too many nodes");
        if (stack.size() + static_cast<std::size_t>(it->second.height) > static_cast<std::size_t>(kMaxPropertyListDepth)) {
            return fail(fmt::format("nested deeper than {} levels", kMaxPropertyListDepth));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Integers in the XML form. libplist reads the text of an <integer> with
// strtoll/strtoull in base 0: a leading 0 reads as octal ("010" is 8), text
// after the digits is ignored ("12abc" is 12), and a value out of range is
// saturated or wrapped (99999999999999999999 reads as -1 once stored signed).
// So before libplist sees the bytes, the text of every integer element in
// plain markup is read here: an integer within the signed 64-bit range is
// written back in plain decimal, anything else (out of range, no number) as a
// value above that range, which libplist marks as a 16-byte integer and the
// conversion below reads as missing.

constexpr std::string_view kIntegerOutOfRange = "18446744073709551616";

// The text of an integer element: blanks, an optional sign, decimal digits or
// 0x and hexadecimal digits, blanks. Absent when it is no such number or out
// of range.
std::optional<std::int64_t> readIntegerText(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    unsigned base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty()) return std::nullopt;
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t value = 0;
    for (char c : t) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return std::nullopt;
        if (value > (limit - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    if (!negative) return static_cast<std::int64_t>(value);
    return value == (std::uint64_t(1) << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
}

// The XML bytes with the text of every integer element in plain markup made
// plain (see above); absent when nothing needs to change. Comments, CDATA
// sections and processing instructions are passed over as checkXml does.
std::optional<std::vector<std::uint8_t>> plainIntegers(std::span<const std::uint8_t> b) {
    std::optional<std::vector<std::uint8_t>> out;
    std::size_t copied = 0;  // bytes of b already in out
    std::size_t i = 0;
    auto skipTo = [&](std::string_view end) {
        for (i += 1; i < b.size() && !matchAt(b, i, end); ++i) {}
        i = std::min(b.size(), i + end.size());
    };
    while (i < b.size()) {
        if (b[i] != '<') {
            ++i;
            continue;
        }
        if (matchAt(b, i, "<!--")) {
            skipTo("-->");
            continue;
        }
        if (matchAt(b, i, "<![CDATA[")) {
            skipTo("]]>");
            continue;
        }
        if (matchAt(b, i, "<?")) {
            skipTo("?>");
            continue;
        }
        if (!matchAt(b, i, "<integer>")) {
            ++i;
            continue;
        }
        const std::size_t start = i + 9;
        std::size_t end = start;
        while (end < b.size() && b[end] != '<') ++end;
        if (!matchAt(b, end, "</integer")) {
            i = end;
            continue;
        }
        const std::string_view text(reinterpret_cast<const char*>(b.data() + start), end - start);
        const auto value = readIntegerText(text);
        const std::string plain = value ? std::to_string(*value) : std::string(kIntegerOutOfRange);
        if (plain != text) {
            if (!out) out.emplace().reserve(b.size() + 64);
            out->insert(out->end(), b.begin() + std::ptrdiff_t(copied), b.begin() + std::ptrdiff_t(start));
            out->insert(out->end(), plain.begin(), plain.end());
            copied = end;
        }
        i = end;
    }
    if (out) out->insert(out->end(), b.begin() + std::ptrdiff_t(copied), b.end());
    return out;
}

// ---------------------------------------------------------------------------
// Conversion between libplist nodes and values.

// Dates from 0001-01-01 up to 9999-12-31 (in seconds from 2001-01-01 UTC):
// the four-digit years that every reader of the XML form understands.
constexpr double kEarliestDate = -63113904000.0;
constexpr double kLatestDate = 252423993600.0;  // 10000-01-01, itself outside

bool isStorableDate(double t) { return t >= kEarliestDate && t < kLatestDate; }

// libplist (2.2) hands out and takes dates as 32-bit seconds only, which
// wraps dates after 2038-01-19 (2069 from 2001). It keeps them as a double,
// as the binary form stores them: the one-object binary form of a date node
// carries that double, and is how one is read out and made.
constexpr std::size_t kLoneObjectOffset = 8;  // the first object follows the magic
constexpr std::size_t kLoneDateSize = 8 + 9 + 1 + 32;

std::optional<double> secondsOfDateNode(plist_t node) {
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &raw, &length);
    CString bytes(raw);
    if (!bytes || length < kLoneObjectOffset + 9) return std::nullopt;
    auto p = reinterpret_cast<const std::uint8_t*>(bytes.get()) + kLoneObjectOffset;
    if (p[0] != 0x33) return std::nullopt;
    std::uint64_t bits = 0;
    for (int k = 1; k <= 8; ++k) bits = (bits << 8) | p[k];
    double t = 0;
    std::memcpy(&t, &bits, sizeof t);
    return t;
}

plist_t newDateNode(Date d) {
    double t = d.secondsSinceReferenceDate;
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, kEarliestDate, std::nextafter(kLatestDate, 0.0));
    std::uint8_t b[kLoneDateSize] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &t, sizeof t);
    for (int k = 0; k < 8; ++k) b[9 + k] = std::uint8_t(bits >> (56 - 8 * k));
    b[17] = std::uint8_t(kLoneObjectOffset);  // the offset table: one entry
    std::uint8_t* trailer = b + 18;
    trailer[6] = 1;    // offset size
    trailer[7] = 1;    // reference size
    trailer[15] = 1;   // one object
    trailer[23] = 0;   // the top object
    trailer[31] = 17;  // where the offset table starts
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b), std::uint32_t(sizeof b), &node);
    if (node && plist_get_node_type(node) == PLIST_DATE) return node;
    plist_free(node);
    return plist_new_date(0, 0);
}

// Where a value lies (keys and indexes from the root), for the notes.
struct PathStep {
    const char* key = nullptr;  // null for an array element
    std::size_t index = 0;
};

struct ReadContext {
    std::vector<PathStep> path;
    std::vector<std::string>* notes = nullptr;
    std::size_t dropped = 0;

    std::string where() const {
        std::string out;
        for (const auto& step : path) {
            if (step.key) out += fmt::format("{}\"{}\"", out.empty() ? "" : ".", step.key);
            else out += fmt::format("[{}]", step.index);
        }
        return out.empty() ? "the root" : out;
    }
    void note(std::string_view what) {
        ++dropped;
        if (!notes) return;
        if (notes->size() < kMaxPropertyListNotes) notes->push_back(fmt::format("{} at {} is read as missing", what, where()));
    }
    void finish() {
        if (notes && dropped > notes->size() && notes->size() == kMaxPropertyListNotes)
            notes->push_back(fmt::format("and {} more values are read as missing", dropped - kMaxPropertyListNotes));
    }
};

std::optional<Value> valueFromNode(plist_t node, int depth, std::string* error, ReadContext& context) {
    if (depth > kMaxPropertyListDepth) {
        if (error) *error = fmt::format("nested deeper than {} levels", kMaxPropertyListDepth);
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Above the signed range libplist keeps a 16-byte integer: a value
        // that no settings reader could hold.
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            char* raw = nullptr;
            std::uint32_t length = 0;
            plist_to_bin(node, &raw, &length);
            CString bytes(raw);
            if (!bytes || length <= kLoneObjectOffset || static_cast<std::uint8_t>(bytes.get()[kLoneObjectOffset]) != 0x13) {
                context.note("an integer out of the 64-bit range");
                return Value(Null{});
            }
        }
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_UID: {
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* raw = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING) {
            plist_get_string_val(node, &raw);
        } else {
            plist_get_key_val(node, &raw);
        }
        CString s(raw);
        return Value(propertyListText(s ? s.get() : ""));
    }
    case PLIST_DATE: {
        auto t = secondsOfDateNode(node);
        if (!t || !isStorableDate(*t)) {
            context.note("a date outside the years 1 to 9999");
            return Value(Null{});
        }
        return Value(Date{*t});
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        CString bytes(raw);
        Data data;
        if (bytes && length > 0) {
            auto p = reinterpret_cast<const std::uint8_t*>(bytes.get());
            data.assign(p, p + length);
        }
        return Value(std::move(data));
    }
    case PLIST_ARRAY: {
        Array array;
        array.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        std::unique_ptr<void, CFree> iter(it);
        for (std::size_t index = 0;; ++index) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            if (!item) break;
            context.path.push_back({nullptr, index});
            auto v = valueFromNode(item, depth + 1, error, context);
            context.path.pop_back();
            if (!v) return std::nullopt;
            if (!v->isNull()) array.push_back(std::move(*v));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::unique_ptr<void, CFree> iter(it);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &rawKey, &item);
            CString key(rawKey);
            if (!item) break;
            context.path.push_back({key ? key.get() : "", 0});
            auto v = valueFromNode(item, depth + 1, error, context);
            context.path.pop_back();
            if (!v) return std::nullopt;
            if (!v->isNull()) dict.insert_or_assign(propertyListText(key ? key.get() : ""), std::move(*v));
        }
        return Value(std::move(dict));
    }
    default: return Value(Null{});
    }
}

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < n) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    }
    return n;
}

// Whether the sequence of length n at s[i] is a character of XML 1.0: no
// control characters but tab, line feed and carriage return, no U+FFFE/U+FFFF.
bool isXmlCharacter(std::string_view s, std::size_t i, std::size_t n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (n == 1) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    if (n == 3 && c == 0xEF) return !(static_cast<unsigned char>(s[i + 1]) == 0xBF && static_cast<unsigned char>(s[i + 2]) >= 0xBE);
    return true;
}

bool isPropertyListTextAt(std::string_view s, std::size_t i, std::size_t& n) {
    n = utf8SequenceLength(s, i);
    return n != 0 && isXmlCharacter(s, i, n);
}

void conformValue(Value& v) {
    switch (v.type()) {
    case Value::Type::string:
        if (!isPropertyListText(*v.asString())) v = Value(propertyListText(*v.asString()));
        break;
    case Value::Type::date: {
        double t = v.asDate()->secondsSinceReferenceDate;
        if (std::isnan(t)) t = 0;
        t = std::clamp(t, kEarliestDate, std::nextafter(kLatestDate, 0.0));
        if (t != v.asDate()->secondsSinceReferenceDate) v = Value(Date{t});
        break;
    }
    case Value::Type::array:
        for (auto& x : *v.asArray()) conformValue(x);
        break;
    case Value::Type::dictionary: {
        Dictionary& d = *v.asDictionary();
        bool keysFine = true;
        for (auto& [k, x] : d) {
            conformValue(x);
            keysFine = keysFine && isPropertyListText(k);
        }
        if (!keysFine) {
            Dictionary fixed;
            for (auto& [k, x] : d) fixed.insert_or_assign(propertyListText(k), std::move(x));
            d = std::move(fixed);
        }
        break;
    }
    default: break;
    }
}

// nullptr for a Null value (not stored); sets *tooDeep when the limit is hit.
plist_t nodeFromValue(const Value& value, int depth, bool* tooDeep) {
    if (depth > kMaxPropertyListDepth) {
        *tooDeep = true;
        return nullptr;
    }
    switch (value.type()) {
    case Value::Type::null: return nullptr;
    case Value::Type::boolean: return plist_new_bool(*value.asBool() ? 1 : 0);
    case Value::Type::integer: return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case Value::Type::real: return plist_new_real(*value.asReal());
    case Value::Type::string: return plist_new_string(propertyListText(*value.asString()).c_str());
    case Value::Type::date: return newDateNode(*value.asDate());
    case Value::Type::data: {
        const Data& d = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::array: {
        PlistPtr array(plist_new_array());
        for (const auto& item : *value.asArray()) {
            plist_t child = nodeFromValue(item, depth + 1, tooDeep);
            if (*tooDeep) return nullptr;
            if (child) plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case Value::Type::dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : *value.asDictionary()) {
            plist_t child = nodeFromValue(item, depth + 1, tooDeep);
            if (*tooDeep) return nullptr;
            if (!child) continue;
            plist_dict_set_item(dict.get(), propertyListText(key).c_str(), child);
        }
        return dict.release();
    }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Files.

std::string errnoText(int e) { return std::strerror(e); }

struct FileBytes {
    LoadResult::Status status = LoadResult::Status::loaded;
    RegularFile file;
    std::string error;
};

// The file when it is a regular file within the limit; a pipe, a folder or
// a device is unreadable, a larger file unparsable.
FileBytes readFileBytes(const std::filesystem::path& path) {
    FileBytes out;
    out.file = readRegularFile(path, kMaxPropertyListBytes);
    switch (out.file.status) {
    case RegularFile::Status::read: return out;
    case RegularFile::Status::missing: out.status = LoadResult::Status::missing; break;
    case RegularFile::Status::tooLarge: out.status = LoadResult::Status::unparsable; break;
    case RegularFile::Status::notRegular:
    case RegularFile::Status::unreadable: out.status = LoadResult::Status::unreadable; break;
    }
    out.error = out.file.status == RegularFile::Status::tooLarge ? "file of " + out.file.error : out.file.error;
    return out;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::string propertyListText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 0;
        if (isPropertyListTextAt(s, i, n)) {
            out.append(s, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += n == 0 ? 1 : n;
        }
    }
    return out;
}

bool isPropertyListText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 0;
        if (!isPropertyListTextAt(s, i, n)) return false;
        i += n;
    }
    return true;
}

void conformToPropertyList(Value& value) { conformValue(value); }

std::optional<Value> parsePropertyList(std::span<const std::uint8_t> bytes, std::string* error, std::vector<std::string>* notes) {
    if (bytes.empty()) {
        if (error) *error = "empty input";
        return std::nullopt;
    }
    if (bytes.size() > kMaxPropertyListBytes) {
        if (error) *error = fmt::format("{} bytes is larger than the limit of {} bytes", bytes.size(), kMaxPropertyListBytes);
        return std::nullopt;
    }
    const bool binary = isBinary(bytes);
    if (binary ? !checkBinaryStructure(bytes, error) : !checkXml(bytes, error)) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> plain;
    if (!binary) plain = plainIntegers(bytes);
    if (plain) bytes = *plain;

    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        if (error) *error = binary ? "not a valid binary property list" : "not a valid XML property list";
        return std::nullopt;
    }
    ReadContext context;
    context.notes = notes;
    auto value = valueFromNode(root.get(), 1, error, context);
    if (value && value->isNull()) {
        if (error) *error = "the root has no value";
        return std::nullopt;
    }
    context.finish();
    return value;
}

std::optional<Dictionary> parseSettingsDictionary(std::span<const std::uint8_t> bytes, std::string* error, std::vector<std::string>* notes) {
    auto value = parsePropertyList(bytes, error, notes);
    if (!value) return std::nullopt;
    if (auto* dict = value->asDictionary()) return std::move(*dict);
    if (error) *error = "the root is not a dictionary";
    return std::nullopt;
}

namespace {

// The XML writer prints a date's year without leading zeros ("1-01-01T…"),
// which other readers refuse; every year is written with four digits.
std::string withFourDigitYears(std::string_view xml) {
    constexpr std::string_view open = "<date>";
    std::string out;
    out.reserve(xml.size());
    std::size_t from = 0;
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, from)) {
        const std::size_t year = at + open.size();
        std::size_t digits = 0;
        while (year + digits < xml.size() && xml[year + digits] >= '0' && xml[year + digits] <= '9') ++digits;
        out.append(xml.substr(from, year - from));
        if (digits > 0 && digits < 4 && year + digits < xml.size() && xml[year + digits] == '-') out.append(4 - digits, '0');
        from = year;
    }
    out.append(xml.substr(from));
    return out;
}

// The XML form of a node, years of four digits.
std::string xmlText(plist_t node) {
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &out, &length);
    CString text(out);
    return text ? withFourDigitYears(std::string_view(text.get(), length)) : std::string();
}

}  // namespace

std::vector<std::uint8_t> serializePropertyList(const Value& value, PropertyListFormat format) {
    bool tooDeep = false;
    PlistPtr root(value.isNull() ? plist_new_dict() : nodeFromValue(value, 1, &tooDeep));
    if (tooDeep || !root) return {};
    if (format == PropertyListFormat::xml) {
        const std::string text = xmlText(root.get());
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    CString text(out);
    if (!text) return {};
    auto p = reinterpret_cast<const std::uint8_t*>(text.get());
    return std::vector<std::uint8_t>(p, p + length);
}

namespace {

// Size of the XML form of a dictionary node.
std::size_t xmlSize(plist_t dict) { return xmlText(dict).size(); }

// The XML form of a non-empty dictionary is its frame (the header, the
// <dict> and </dict> lines and the end) and one run of lines per entry; the
// frame is what two one-entry forms have more than the two-entry form.
std::size_t dictionaryFrameSize() {
    static const std::size_t frame = [] {
        PlistPtr a(plist_new_dict()), b(plist_new_dict()), ab(plist_new_dict());
        plist_dict_set_item(a.get(), "a", plist_new_bool(1));
        plist_dict_set_item(b.get(), "b", plist_new_bool(1));
        plist_dict_set_item(ab.get(), "a", plist_new_bool(1));
        plist_dict_set_item(ab.get(), "b", plist_new_bool(1));
        return xmlSize(a.get()) + xmlSize(b.get()) - xmlSize(ab.get());
    }();
    return frame;
}

}  // namespace

std::optional<std::size_t> settingsEntrySize(std::string_view key, const Value& value) {
    bool tooDeep = false;
    PlistPtr child(nodeFromValue(value, 2, &tooDeep));
    if (tooDeep) return std::nullopt;
    if (!child) return 0;  // a Null value is not stored
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), propertyListText(key).c_str(), child.release());
    const std::size_t size = xmlSize(dict.get());
    const std::size_t frame = dictionaryFrameSize();
    return size > frame ? size - frame : 0;
}

std::size_t settingsFileSize(std::size_t entryBytes, std::size_t entryCount) {
    if (entryCount == 0) {
        static const std::size_t empty = [] {
            PlistPtr d(plist_new_dict());
            return xmlSize(d.get());
        }();
        return empty;
    }
    return dictionaryFrameSize() + entryBytes;
}

LoadResult loadPropertyListFile(const std::filesystem::path& path) {
    LoadResult result;
    FileBytes file = readFileBytes(path);
    if (file.status != LoadResult::Status::loaded) {
        result.status = file.status;
        result.error = std::move(file.error);
        return result;
    }
    std::string error;
    result.value = parsePropertyList(file.file.data(), &error, &result.notes);
    if (!result.value) {
        result.status = LoadResult::Status::unparsable;
        result.error = std::move(error);
        return result;
    }
    result.status = LoadResult::Status::loaded;
    return result;
}

LoadResult loadSettingsFile(const std::filesystem::path& path) {
    LoadResult result;
    FileBytes file = readFileBytes(path);
    if (file.status != LoadResult::Status::loaded) {
        result.status = file.status;
        result.error = std::move(file.error);
        return result;
    }
    std::string error;
    auto dict = parseSettingsDictionary(file.file.data(), &error, &result.notes);
    if (!dict) {
        result.status = LoadResult::Status::unparsable;
        result.error = std::move(error);
        return result;
    }
    result.status = LoadResult::Status::loaded;
    result.value = Value(std::move(*dict));
    return result;
}

bool writePropertyListFileAtomically(const std::filesystem::path& path, const Value& value, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::vector<std::uint8_t> bytes = serializePropertyList(value, PropertyListFormat::xml);
    if (bytes.empty()) return fail(fmt::format("cannot serialise the value (nested deeper than {} levels?)", kMaxPropertyListDepth));
    // Never write what could not be read again.
    if (bytes.size() > kMaxPropertyListBytes) {
        return fail(fmt::format("the file would be {} bytes, larger than the limit of {} bytes", bytes.size(), kMaxPropertyListBytes));
    }

    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("cannot create folder {}: {}", folder.string(), ec.message()));

    std::string tempLeaf = ".";
    tempLeaf += path.filename().string();
    tempLeaf += ".XXXXXX";
    std::string tempName = (folder / tempLeaf).string();
    int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("cannot create a temporary file in {}: {}", folder.string(), errnoText(errno)));
    auto abandon = [&](std::string why) {
        ::close(fd);
        ::unlink(tempName.c_str());
        return fail(std::move(why));
    };
    if (!writeAll(fd, bytes.data(), bytes.size())) return abandon(fmt::format("cannot write {}: {}", tempName, errnoText(errno)));
    if (::fsync(fd) != 0) return abandon(fmt::format("cannot flush {}: {}", tempName, errnoText(errno)));
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tempName.c_str());
        return fail(fmt::format("cannot close {}: {}", tempName, errnoText(e)));
    }
    if (::rename(tempName.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tempName.c_str());
        return fail(fmt::format("cannot rename {} to {}: {}", tempName, path.string(), errnoText(e)));
    }
    // Make the rename itself durable; a failure here leaves a correct file.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace kit
