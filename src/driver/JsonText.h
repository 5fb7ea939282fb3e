#pragma once
// JSON text in commands (`defaults write KEY JSON`, `expect PATH == JSON`,
// selections in paths) and its conversion to and from the settings' values.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kit/Geometry.h"
#include "kit/Value.h"
#include "platform/Result.h"

namespace driver {

// Deepest nesting of arrays and objects accepted in command JSON.
inline constexpr int kMaxJsonDepth = 32;

// Parses one JSON value (surrounding blanks allowed). Fails with the reason on
// bad syntax, text after the value, nesting deeper than kMaxJsonDepth, or a
// number too large to be finite.
platform::Result<nlohmann::json> parseJsonText(std::string_view text);

// Compact JSON text of a value; invalid UTF-8 in strings is replaced.
std::string formatJsonText(const nlohmann::json& value);

// Indented JSON text for people: objects one member per line, arrays of
// plain values ([x, y, w, h]) on one line.
std::string formatReadable(const nlohmann::ordered_json& value);

// A settings value as JSON: dates become {"$date": seconds since
// 2001-01-01} and data {"$data": "<hex>"}; integers stay integers.
nlohmann::json jsonFromValue(const kit::Value& value);

// JSON as a settings value ({"$date": N} and {"$data": "<hex>"} as above;
// null is the Null value, which removes a key when written). Fails on
// nesting deeper than kMaxJsonDepth or malformed $data.
platform::Result<kit::Value> valueFromJson(const nlohmann::json& json);

// A number as JSON: integral values that fit become integers, so that frames
// read [0,0,800,600] rather than [0.0,0.0,800.0,600.0].
nlohmann::json jsonNumber(double value);
// The same rounded to `decimals` places first (a float alpha of 0.7 reads
// 0.7, not 0.699999988); values of 1e12 and more are left as they are.
nlohmann::json jsonNumber(double value, int decimals);

// A rectangle as [x, y, w, h] of jsonNumber()s, rounded to `decimals` places
// when given.
nlohmann::ordered_json jsonRect(const kit::Rect& rect, std::optional<int> decimals = std::nullopt);

}  // namespace driver
