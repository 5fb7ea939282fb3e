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
// ("no member \"windowz\" at applications[0]"). For nlohmann::json and
// nlohmann::ordered_json; selections compare values as nlohmann::json (the
// order of members does not matter).
template <class Json>
platform::Result<const Json*> findValue(const Json& root, const ValuePath& path);

// The text of a value in a failure message (compact JSON).
std::string describeValue(const nlohmann::json& value);

// --- Implementation --------------------------------------------------------

template <class Json>
platform::Result<const Json*> findValue(const Json& root, const ValuePath& path) {
    using R = platform::Result<const Json*>;
    const Json* current = &root;
    ValuePath walked;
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
                if (!element.is_object()) continue;
                auto it = element.find(step.name);
                if (it != element.end() && nlohmann::json(*it) == step.match) {
                    found = &element;
                    break;
                }
            }
            if (!found)
                return R::failure("no element with " + step.name + " == " + describeValue(step.match) + " at " +
                                  where());
            current = found;
            break;
        }
        }
        walked.steps.push_back(step);
    }
    return current;
}

}  // namespace driver
