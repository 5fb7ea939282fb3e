#pragma once
// The value of an accessibility attribute: nothing, a boolean, an integer, a
// real, a text, a URL, a point, a size, a rectangle (top-left coordinates), an
// element, or an array of values (lists of windows, children, selected
// children). Booleans, integers and reals stay distinct: AXMinimized is a
// boolean, never the integer 1.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/Geometry.h"
#include "platform/AXElement.h"

namespace platform {

struct AXURL {
    std::string absoluteString;  // "file:///Users/a/My%20File.txt"
    friend bool operator==(const AXURL&, const AXURL&) = default;
};

class AXValue;
using AXArray = std::vector<AXValue>;

class AXValue {
public:
    enum class Type { none, boolean, integer, real, string, url, point, size, rect, element, array };

    AXValue() = default;
    AXValue(bool b) : v_(b) {}
    AXValue(int i) : v_(std::int64_t(i)) {}
    AXValue(long i) : v_(std::int64_t(i)) {}
    AXValue(long long i) : v_(std::int64_t(i)) {}
    AXValue(unsigned i) : v_(std::int64_t(i)) {}
    AXValue(unsigned long i) : v_(std::int64_t(i)) {}
    AXValue(unsigned long long i) : v_(std::int64_t(i)) {}
    AXValue(double d) : v_(d) {}
    AXValue(const char* s) : v_(std::string(s)) {}
    AXValue(std::string s) : v_(std::move(s)) {}
    AXValue(std::string_view s) : v_(std::string(s)) {}
    AXValue(AXURL u) : v_(std::move(u)) {}
    AXValue(kit::Point p) : v_(p) {}
    AXValue(kit::Size s) : v_(s) {}
    AXValue(kit::Rect r) : v_(r) {}
    AXValue(AXElement e) : v_(e) {}
    AXValue(AXArray a) : v_(std::move(a)) {}
    AXValue(const std::vector<AXElement>& elements) : v_(AXArray(elements.begin(), elements.end())) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNone() const { return type() == Type::none; }

    // Exact accessors: null when the value has another type.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const AXURL* asURL() const { return std::get_if<AXURL>(&v_); }
    const kit::Point* asPoint() const { return std::get_if<kit::Point>(&v_); }
    const kit::Size* asSize() const { return std::get_if<kit::Size>(&v_); }
    const kit::Rect* asRect() const { return std::get_if<kit::Rect>(&v_); }
    const AXElement* asElement() const { return std::get_if<AXElement>(&v_); }
    const AXArray* asArray() const { return std::get_if<AXArray>(&v_); }

    // The elements of an array value, in order, other entries left out; empty
    // for anything but an array.
    std::vector<AXElement> elements() const {
        std::vector<AXElement> out;
        if (auto* a = asArray())
            for (auto& v : *a)
                if (auto* e = v.asElement()) out.push_back(*e);
        return out;
    }

    friend bool operator==(const AXValue& a, const AXValue& b) { return a.v_ == b.v_; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, AXURL, kit::Point, kit::Size, kit::Rect,
                 AXElement, AXArray>
        v_;
};

// The answer of a multiple-attribute read: each requested attribute that has a
// value, by name; attributes without a value are missing.
using AXAttributeMap = std::map<std::string, AXValue, std::less<>>;

}  // namespace platform
