#pragma once
// Display texts of the diagnostic tables: the three formatters that the
// running-applications table attaches to its columns, and the number, point
// and size texts of the accessibility-data table. They only turn a value into
// text; nothing is read back.
#include <optional>
#include <string>

#include "kit/Geometry.h"
#include "kit/Value.h"

namespace tuckaway {

// "Yes" for true, "No" for false; no text for Null (and for other values).
struct BoolFormatter {
    static std::optional<std::string> stringForObjectValue(const kit::Value& value);
};
// The same texts; the table draws its column in bold.
struct BoolBoldFormatter {
    static std::optional<std::string> stringForObjectValue(const kit::Value& value);
};
// An activation policy read as a signed integer: 0 "regular", 1 "accessory",
// 2 "prohibited", any other number "-"; no text for Null (and non-numbers).
struct PolicyFormatter {
    static std::optional<std::string> stringForObjectValue(const kit::Value& value);
};

// The shortest decimal that reads back to the same double; whole numbers
// keep one zero after the point ("12.0", "20.5", "-3.0").
std::string coordinateText(double value);
// "(x, y)" and "(width, height)" of coordinate texts.
std::string pointText(kit::Point point);
std::string sizeText(kit::Size size);

}  // namespace tuckaway
