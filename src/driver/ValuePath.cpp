/*
 * Turns path text into a list of member, index and selection steps, turns such a list back into
 * canonical text, and walks a parsed JSON value step by step. parseValuePath scans left to right,
 * alternating between requiring a name and accepting '.', '[N]' or '[name=VALUE]', and rejects
 * input at the first problem with a one-based column. findValue follows the steps through an
 * ordered_json and records the steps already taken, so a failure names the prefix it reached. It
 * returns a pointer into the caller's value, which is only usable while that value lives
 * unchanged.
 */
#include "driver/ValuePath.h"

#include <charconv>

#include "driver/JsonText.h"

namespace driver {

namespace {

using PathResult = platform::Result<ValuePath>;

// A name cannot begin with a digit or '-'. That is what lets the code after '[' tell an index such
// as -1 from a selection by its first character.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }

// Columns count from 1: position 0 reports as "at column 1".
std::string at(std::size_t position) { return " at column " + std::to_string(position + 1); }

// Reads a name at `pos`; empty when there is none.
std::string readName(std::string_view text, std::size_t& pos) {
    // Returns empty without moving pos, so callers report the column they saved before the call.
    if (pos >= text.size() || !isNameStart(text[pos])) return {};
    std::size_t start = pos;
    while (pos < text.size() && isNameChar(text[pos])) ++pos;
    return std::string(text.substr(start, pos - start));
}

// The value of a selection: JSON text up to the closing ']' (a quoted string
// may hold ']'), or a bare word.
platform::Result<nlohmann::json> readMatch(std::string_view text, std::size_t& pos) {
    using R = platform::Result<nlohmann::json>;
    std::size_t start = pos;
    // A quoted value is scanned to its closing quote, stepping over each character after a
    // backslash so \" does not end it. The whole quoted text is then parsed as JSON, so escapes
    // are decoded. A string cut off after a backslash also runs past the end and fails as
    // unterminated.
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
            if (text[pos] == '\\') ++pos;
            ++pos;
        }
        if (pos >= text.size()) return R::failure("unterminated string" + at(start));
        ++pos;
        auto parsed = parseJsonText(text.substr(start, pos - start));
        if (!parsed) return R::failure(parsed.error() + at(start));
        return *parsed;
    }
    while (pos < text.size() && text[pos] != ']') ++pos;
    auto word = text.substr(start, pos - start);
    if (word.empty()) return R::failure("missing value after '='" + at(start));
    auto parsed = parseJsonText(word);
    // 12, true and null keep their JSON types, while TextEdit fails to parse and becomes the
    // string "TextEdit". Text that parses to an object, such as {}, is kept as the string "{}".
    if (parsed && !parsed->is_structured()) return *parsed;
    return nlohmann::json(std::string(word));
}

}  // namespace

platform::Result<ValuePath> parseValuePath(std::string_view text) {
    // The length limit is checked before any scanning.
    if (text.size() > kMaxPathLength) return PathResult::failure("path too long");
    ValuePath path;
    std::size_t pos = 0;
    // The path must start with a name, so "[0]" fails at column 1. Empty text returns an empty
    // path, the whole value.
    bool expectName = true;  // at the start and after '.'
    while (pos < text.size()) {
        // Checked before each step is read, so 64 steps are accepted and a 65th fails.
        if (path.steps.size() >= kMaxPathSteps) return PathResult::failure("path has too many steps");
        if (expectName) {
            std::size_t start = pos;
            auto name = readName(text, pos);
            if (name.empty()) return PathResult::failure("expected a member name" + at(start));
            path.steps.push_back({PathStep::Kind::member, std::move(name), 0, {}});
            expectName = false;
            continue;
        }
        char c = text[pos];
        if (c == '.') {
            ++pos;
            expectName = true;
            // A trailing dot fails with the dot's column: "a." reports column 2.
            if (pos >= text.size()) return PathResult::failure("expected a member name after '.'" + at(pos - 1));
            continue;
        }
        if (c != '[') return PathResult::failure(std::string("unexpected '") + c + "'" + at(pos));
        std::size_t open = pos++;
        PathStep step;
        // std::from_chars accepts a leading '-' for a signed type. A lone '-' or a number beyond
        // int64 fails as "bad index".
        if (pos < text.size() && (text[pos] == '-' || (text[pos] >= '0' && text[pos] <= '9'))) {
            std::int64_t index = 0;
            auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), index);
            if (ec != std::errc()) return PathResult::failure("bad index" + at(pos));
            // Only the digits are consumed, so "[1x]" then fails at the check for ']' below,
            // reported at the column of '['.
            pos = static_cast<std::size_t>(end - text.data());
            step.kind = PathStep::Kind::index;
            step.index = index;
        } else {
            std::size_t start = pos;
            step.name = readName(text, pos);
            if (step.name.empty()) return PathResult::failure("expected an index or NAME=VALUE" + at(start));
            // '=' must follow the name directly; "[name = x]" fails here.
            if (pos >= text.size() || text[pos] != '=') return PathResult::failure("expected '='" + at(pos));
            ++pos;
            auto match = readMatch(text, pos);
            if (!match) return PathResult::failure(match.error());
            step.kind = PathStep::Kind::select;
            step.match = std::move(*match);
        }
        if (pos >= text.size() || text[pos] != ']')
            return PathResult::failure("'[' without ']'" + at(open));
        ++pos;
        path.steps.push_back(std::move(step));
    }
    return path;
}

// Dots go only between member steps, and index and selection steps attach directly. Selection
// values are rewritten by formatJsonText, so a[name=X] comes back as a[name="X"].
std::string formatPath(const ValuePath& path) {
    std::string out;
    for (const auto& step : path.steps) {
        switch (step.kind) {
        case PathStep::Kind::member:
            if (!out.empty()) out += '.';
            out += step.name;
            break;
        case PathStep::Kind::index:
            out += '[' + std::to_string(step.index) + ']';
            break;
        case PathStep::Kind::select:
            out += '[' + step.name + '=' + formatJsonText(step.match) + ']';
            break;
        }
    }
    return out;
}

platform::Result<const nlohmann::ordered_json*> findValue(const nlohmann::ordered_json& root, const ValuePath& path) {
    using Json = nlohmann::ordered_json;
    using R = platform::Result<const Json*>;
    const Json* current = &root;
    ValuePath walked;
    // Failure messages name the steps already walked, or "the top" before the first one.
    auto where = [&] { return walked.steps.empty() ? std::string("the top") : formatPath(walked); };
    for (const auto& step : path.steps) {
        switch (step.kind) {
        case PathStep::Kind::member: {
            if (!current->is_object()) return R::failure(where() + " is not an object");
            auto it = current->find(step.name);
            if (it == current->end()) return R::failure("no member \"" + step.name + "\" at " + where());
            current = &*it;
            break;
        }
        case PathStep::Kind::index: {
            if (!current->is_array()) return R::failure(where() + " is not an array");
            auto size = static_cast<std::int64_t>(current->size());
            // A negative index counts from the back: with 3 elements, -1 gives 2. With -4 it gives
            // -1 and fails, and the message quotes the index as written, -4.
            std::int64_t i = step.index < 0 ? size + step.index : step.index;
            if (i < 0 || i >= size)
                return R::failure("no element " + std::to_string(step.index) + " at " + where() + " (it has " +
                                  std::to_string(size) + ")");
            current = &(*current)[static_cast<std::size_t>(i)];
            break;
        }
        case PathStep::Kind::select: {
            if (!current->is_array()) return R::failure(where() + " is not an array");
            const Json* found = nullptr;
            for (const auto& element : *current) {
                // Elements that are not objects are skipped, and the first matching element wins.
                if (!element.is_object()) continue;
                auto it = element.find(step.name);
                // The member is converted to nlohmann::json because match has that type. Objects
                // then compare regardless of member order.
                if (it != element.end() && nlohmann::json(*it) == step.match) {
                    found = &element;
                    break;
                }
            }
            if (!found)
                return R::failure("no element with " + step.name + " == " + formatJsonText(step.match) + " at " +
                                  where());
            current = found;
            break;
        }
        }
        // A step is recorded only after it succeeds, so where() names the path up to the step that
        // failed.
        walked.steps.push_back(step);
    }
    return current;
}

}  // namespace driver
