#pragma once
// A path into a JSON value (the dump), written with members, indexes and
// selections:
//
//   applications[name="TextEdit"].windows[0].minimised
//   screens[-1].frame
//   applications[pid=2001].windows[title="Notes"].onScreen
//
// A member is a name of letters, digits, '_' and '-' (not starting with a
// digit or '-'); `[N]` is the N-th element of an array (from 0; negative
// counts from the back, -1 the last); `[name=VALUE]` is the first element of
// an array whose member `name` equals VALUE. VALUE is JSON text ("Read Me",
// 12, true, null) or, when it is not, a bare word taken as a string
// (`[name=TextEdit]`). The empty path is the whole value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Result.h"

namespace driver {

struct PathStep {
    enum class Kind { member, index, select };
    Kind kind = Kind::member;
    std::string name;        // member: the member; select: the member compared
    std::int64_t index = 0;  // index
    nlohmann::json match;    // select: the value compared with
    friend bool operator==(const PathStep&, const PathStep&) = default;
};

struct ValuePath {
    std::vector<PathStep> steps;  // empty: the whole value
    friend bool operator==(const ValuePath&, const ValuePath&) = default;
};

// Longest path text and most steps accepted.
inline constexpr std::size_t kMaxPathLength = 1024;
inline constexpr std::size_t kMaxPathSteps = 64;

// Parses path text; a failure says what is wrong where.
platform::Result<ValuePath> parseValuePath(std::string_view text);

// The canonical text (strings in selections always quoted).
std::string formatPath(const ValuePath& path);

// The value at the path, or a failure naming the step that finds nothing
// ("no member \"windowz\" at applications[0]"). Selections compare values as
// nlohmann::json (the order of members does not matter).
platform::Result<const nlohmann::ordered_json*> findValue(const nlohmann::ordered_json& root, const ValuePath& path);

}  // namespace driver
