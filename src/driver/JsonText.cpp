/*
 * Converts between JSON text, nlohmann values and kit::Value settings values. parseJsonText
 * measures the nesting of the raw text before parsing it, then rejects any float that is not
 * finite. valueFromJson, through convert, maps JSON to kit values, reading single-key {"$date": N}
 * and {"$data": "hex"} objects as dates and bytes; jsonFromValue writes those same forms back.
 * jsonNumber and jsonRect write integral numbers as integers, and writeReadable builds the
 * indented text returned by formatReadable.
 */
#include "driver/JsonText.h"

#include <cmath>
#include <string_view>

namespace driver {

namespace {

using JsonResult = platform::Result<nlohmann::json>;

// Nesting depth of arrays and objects in JSON text, strings skipped.
int nestingDepth(std::string_view text) {
    // Brackets are counted only outside strings. Example: {"a":[1,"]"]} rises to depth 2, and the
    // "]" inside the string is not counted.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    return deepest;
}

bool allFinite(const nlohmann::json& j, int depth) {
    // The depth is checked at each level, so this walk never goes deeper than kMaxJsonDepth + 1.
    if (depth > kMaxJsonDepth) return false;
    // Only floats are tested, since integer values are always finite; a float that parsed to
    // infinity fails here.
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& element : j)
            if (!allFinite(element, depth + 1)) return false;
    return true;
}

std::string hex(const kit::Data& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (auto b : data) {
        // High nibble first, in lowercase: the byte 0xA5 is written "a5".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Digits are accepted in either case; -1 marks any other character.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

platform::Result<kit::Value> convert(const nlohmann::json& j, int depth) {
    using R = platform::Result<kit::Value>;
    // The depth is checked again here because valueFromJson can be handed JSON that never went
    // through parseJsonText.
    if (depth > kMaxJsonDepth) return R::failure("nested too deeply");
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    // Both null and discarded become the Null value.
    case nlohmann::json::value_t::discarded:
        return kit::Value();
    case nlohmann::json::value_t::boolean:
        return kit::Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return kit::Value(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        // An unsigned value above INT64_MAX becomes the nearest double; 18446744073709551615, for
        // example, turns into a real.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return kit::Value(static_cast<double>(u));
        return kit::Value(static_cast<std::int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
        return kit::Value(j.get<double>());
    case nlohmann::json::value_t::string:
        return kit::Value(j.get<std::string>());
    case nlohmann::json::value_t::binary:
        return kit::Value(kit::Data(j.get_binary().begin(), j.get_binary().end()));
    case nlohmann::json::value_t::array: {
        kit::Array array;
        for (const auto& element : j) {
            auto v = convert(element, depth + 1);
            if (!v) return v;
            // An array cannot hold Null, so a null element fails the whole conversion.
            if (v->isNull()) return R::failure("null inside an array");
            array.push_back(std::move(*v));
        }
        return kit::Value(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        // Only an object with exactly one key is read as a date or data; {"$date": 1, "x": 2} is
        // an ordinary dictionary. Integer seconds are accepted too.
        if (j.size() == 1 && j.contains("$date")) {
            const auto& d = j["$date"];
            if (!d.is_number()) return R::failure("\"$date\" needs a number of seconds since 2001-01-01");
            return kit::Value(kit::Date{d.get<double>()});
        }
        if (j.size() == 1 && j.contains("$data")) {
            const auto& d = j["$data"];
            if (!d.is_string()) return R::failure("\"$data\" needs a string of hex digits");
            const auto& s = d.get_ref<const std::string&>();
            // An odd length fails before any byte is read: "0a1" is refused.
            if (s.size() % 2 != 0) return R::failure("\"$data\" needs an even number of hex digits");
            kit::Data data;
            for (std::size_t i = 0; i < s.size(); i += 2) {
                int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
                if (hi < 0 || lo < 0) return R::failure("\"$data\" holds a character that is no hex digit");
                // Two digits make one byte: "a5" gives 10 * 16 + 5 = 165.
                data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
            }
            return kit::Value(std::move(data));
        }
        kit::Dictionary dictionary;
        for (const auto& [key, element] : j.items()) {
            auto v = convert(element, depth + 1);
            if (!v) return v;
            // Unlike in arrays, a null member is dropped, so that key is left out of the
            // dictionary.
            if (v->isNull()) continue;
            dictionary.emplace(key, std::move(*v));
        }
        return kit::Value(std::move(dictionary));
    }
    }
    // Reached only for a JSON type not handled above.
    return R::failure("unsupported value");
}

}  // namespace

platform::Result<nlohmann::json> parseJsonText(std::string_view text) {
    // Over-deep text is refused before it reaches the recursive parser. The parse itself fails on
    // text left after the value.
    if (nestingDepth(text) > kMaxJsonDepth) return JsonResult::failure("JSON nested too deeply");
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at ...": keep the reason.
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        return JsonResult::failure("bad JSON: " + what);
    }
    if (!allFinite(value, 0)) return JsonResult::failure("bad JSON: a number is out of range");
    return value;
}

std::string formatJsonText(const nlohmann::json& value) {
    // The indent of -1 gives compact text, and invalid UTF-8 is replaced instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

void writeReadable(const nlohmann::ordered_json& value, int indent, std::string& out) {
    auto plain = [](const nlohmann::ordered_json& j) {
        return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    // indent is the column of the closing bracket; members sit two columns further in.
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        std::size_t i = 0;
        for (const auto& [key, member] : value.items()) {
            out += pad + plain(nlohmann::ordered_json(key)) + ": ";
            writeReadable(member, indent + 2, out);
            // Every member but the last is followed by a comma.
            out += ++i < value.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
        return;
    }
    if (value.is_array() && !value.empty()) {
        bool flat = true;
        for (const auto& element : value)
            if (element.is_structured()) flat = false;
        if (flat) {
            out += "[";
            std::size_t i = 0;
            for (const auto& element : value) {
                out += plain(element);
                if (++i < value.size()) out += ", ";
            }
            out += "]";
            return;
        }
        out += "[\n";
        std::size_t i = 0;
        for (const auto& element : value) {
            out += pad;
            writeReadable(element, indent + 2, out);
            out += ++i < value.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<std::size_t>(indent), ' ') + "]";
        return;
    }
    // Scalars and empty containers reach this point and are written compact, as {} and [].
    out += plain(value);
}

}  // namespace

std::string formatReadable(const nlohmann::ordered_json& value) {
    std::string out;
    writeReadable(value, 0, out);
    return out;
}

nlohmann::json jsonFromValue(const kit::Value& value) {
    switch (value.type()) {
    case kit::Value::Type::null:
        return nullptr;
    case kit::Value::Type::boolean:
        return *value.asBool();
    case kit::Value::Type::integer:
        return *value.asInteger();
    case kit::Value::Type::real:
        // Reals go through jsonNumber, so 800.0 is written as 800 and converts back as an integer.
        return jsonNumber(*value.asReal());
    case kit::Value::Type::string:
        return *value.asString();
    case kit::Value::Type::date:
        // The single-key form that convert reads back as a date.
        return nlohmann::json{{"$date", jsonNumber(value.asDate()->secondsSinceReferenceDate)}};
    case kit::Value::Type::data:
        return nlohmann::json{{"$data", hex(*value.asData())}};
    case kit::Value::Type::array: {
        auto out = nlohmann::json::array();
        for (const auto& element : *value.asArray()) out.push_back(jsonFromValue(element));
        return out;
    }
    case kit::Value::Type::dictionary: {
        auto out = nlohmann::json::object();
        for (const auto& [key, element] : *value.asDictionary()) out[key] = jsonFromValue(element);
        return out;
    }
    }
    // Reached only for a value type not handled above.
    return nullptr;
}

platform::Result<kit::Value> valueFromJson(const nlohmann::json& json) { return convert(json, 0); }

nlohmann::json jsonNumber(double value) {
    // NaN and infinities become null.
    if (!std::isfinite(value)) return nullptr;
    // Below 9e15 in magnitude, an integral double converts to int64 exactly, because such values
    // are under 2^53.
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        // -0.0 compares equal to 0, so it is written as 0 instead of -0.
        if (value == 0) return 0;  // also -0
        return static_cast<std::int64_t>(value);
    }
    return value;
}

nlohmann::json jsonNumber(double value, int decimals) {
    // Rounding happens only for finite values below 1e12. With 6 decimals, 0.699999988 times 1e6
    // is 699999.988, which rounds to 700000, so the result is 0.7.
    if (std::isfinite(value) && std::fabs(value) < 1e12) {
        const double scale = std::pow(10.0, decimals);
        value = std::round(value * scale) / scale;
    }
    return jsonNumber(value);
}

nlohmann::ordered_json jsonRect(const kit::Rect& rect, std::optional<int> decimals) {
    // Each coordinate is rounded only when decimals is given; otherwise it goes to jsonNumber as
    // it is.
    auto number = [&](double v) { return decimals ? jsonNumber(v, *decimals) : jsonNumber(v); };
    return nlohmann::ordered_json::array(
        {number(rect.origin.x), number(rect.origin.y), number(rect.size.width), number(rect.size.height)});
}

}  // namespace driver
