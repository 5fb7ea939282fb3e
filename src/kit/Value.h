#pragma once
// A property-list value: the one dynamic value type of the framework. User
// defaults, bundle dictionaries, notification user info and archived objects
// are made of it. Booleans, integers, reals, strings, dates, data, arrays and
// dictionaries stay distinct; Null stands for "no value" and is never stored.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

class Value;

using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// A point in time, in seconds since 2001-01-01 00:00:00 UTC (the property-list epoch).
struct Date {
    double secondsSinceReferenceDate = 0;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

class Value {
public:
    enum class Type { null, boolean, integer, real, string, date, data, array, dictionary };

    Value() = default;
    Value(Null) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float d) : v_(static_cast<double>(d)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Date d) : v_(d) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isInteger() const { return type() == Type::integer; }
    bool isReal() const { return type() == Type::real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::string; }
    bool isDate() const { return type() == Type::date; }
    bool isData() const { return type() == Type::data; }
    bool isArray() const { return type() == Type::array; }
    bool isDictionary() const { return type() == Type::dictionary; }

    // Exact accessors: null when the value has another type.
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    const Data* asData() const { return std::get_if<Data>(&v_); }
    const Array* asArray() const { return std::get_if<Array>(&v_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
    Array* asArray() { return std::get_if<Array>(&v_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

    // Numeric conversions in the manner of the defaults system: any number
    // (boolean, integer or real) converts; strings and everything else do not.
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toDouble() const;
    std::optional<bool> toBool() const;

    // Dictionary lookup; null pointer when this is no dictionary or the key is missing.
    const Value* find(std::string_view key) const;

    // Human-readable one-line rendering (for logs and diagnostics).
    std::string description() const;

    friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

private:
    std::variant<Null, bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary> v_;
};

// Convenience for reading typed fields out of a dictionary value.
std::optional<std::int64_t> integerIn(const Dictionary& d, std::string_view key);
std::optional<double> doubleIn(const Dictionary& d, std::string_view key);
std::optional<bool> boolIn(const Dictionary& d, std::string_view key);
const std::string* stringIn(const Dictionary& d, std::string_view key);
const Dictionary* dictionaryIn(const Dictionary& d, std::string_view key);
const Array* arrayIn(const Dictionary& d, std::string_view key);

}  // namespace kit
