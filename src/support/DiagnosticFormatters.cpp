/*
 * Turns table values into display text. The formatters answer no text for values they do not
 * handle, and coordinateText gives whole numbers a fixed ".0".
 */
#include "support/DiagnosticFormatters.h"

#include <fmt/format.h>

#include <cmath>

namespace tuckaway {

std::optional<std::string> BoolFormatter::stringForObjectValue(const kit::Value& value) {
    if (const bool* b = value.asBool()) return *b ? "Yes" : "No";
    return std::nullopt;
}

std::optional<std::string> BoolBoldFormatter::stringForObjectValue(const kit::Value& value) {
    return BoolFormatter::stringForObjectValue(value);
}

std::optional<std::string> PolicyFormatter::stringForObjectValue(const kit::Value& value) {
    if (!value.isInteger() && !value.isReal()) return std::nullopt;
    // A number that converts to no integer becomes -1 and so shows "-".
    switch (value.toInteger().value_or(-1)) {
    case 0: return "regular";
    case 1: return "accessory";
    case 2: return "prohibited";
    default: return "-";
    }
}

std::string coordinateText(double value) {
    std::string text = fmt::format("{}", value);
    // fmt's "{}" gives the shortest form that reads back exactly, so 12.0 prints "12" and gains
    // ".0", while "20.5" and "1e+20" already hold '.' or 'e'; infinities and NaN stay as fmt
    // writes them.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string pointText(kit::Point point) {
    return "(" + coordinateText(point.x) + ", " + coordinateText(point.y) + ")";
}

std::string sizeText(kit::Size size) {
    return "(" + coordinateText(size.width) + ", " + coordinateText(size.height) + ")";
}

}  // namespace tuckaway
