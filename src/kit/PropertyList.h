#pragma once
// Property-list files and bytes, read and written with libplist.
//
// Input is untrusted: before libplist sees the bytes, their size, nesting
// depth and (for the binary form, whose objects may be shared) the number of
// nodes they expand to are bounded, because libplist recurses over the tree
// and expands shared objects. Both the XML and the binary form are read.
//
// Values keep their types: booleans, integers (stored as 64-bit words;
// negative values survive by cast), reals, strings, dates, data, arrays and
// dictionaries. Null values inside arrays and dictionaries are not stored.
// Text is stored up to its first NUL character; the binary form replaces
// bytes that are not valid UTF-8 with U+FFFD (the XML form keeps them).
// Dates are kept to the second in the XML form and to the microsecond (give or
// take one) in the binary form, within the signed 32-bit range of seconds
// around 2001-01-01.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kit/Value.h"

namespace kit {

enum class PropertyListFormat { xml, binary };

// Limits applied to every input.
inline constexpr std::size_t kMaxPropertyListBytes = 8u << 20;
inline constexpr int kMaxPropertyListDepth = 256;
inline constexpr std::size_t kMaxPropertyListNodes = 1u << 18;

// Parses XML or binary bytes. Absent on failure, with the reason in *error
// (when error is not null).
std::optional<Value> parsePropertyList(std::span<const std::uint8_t> bytes, std::string* error);

// The settings-file form: a property list whose root is a dictionary.
std::optional<Dictionary> parseSettingsDictionary(std::span<const std::uint8_t> bytes, std::string* error);

// Serialises a value (a Null root gives an empty dictionary). Empty result when
// the value is nested deeper than kMaxPropertyListDepth.
std::vector<std::uint8_t> serializePropertyList(const Value& value, PropertyListFormat format = PropertyListFormat::xml);

struct LoadResult {
    enum class Status {
        loaded,      // value holds the root
        missing,     // no file at the path
        unreadable,  // the file exists but could not be read (permissions, not a regular file, I/O error)
        unparsable,  // the bytes are no property list of the expected form (or too large)
    };
    Status status = Status::missing;
    std::optional<Value> value;
    std::string error;  // why, for every status but loaded
    bool loaded() const { return status == Status::loaded; }
};

// Reads a property-list file of any root type.
LoadResult loadPropertyListFile(const std::filesystem::path& path);

// Reads a settings file: as above, and a root that is not a dictionary counts
// as unparsable. On success value holds the dictionary.
LoadResult loadSettingsFile(const std::filesystem::path& path);

// Writes value as XML to path atomically: a temporary file in the same folder
// (created when missing), written, flushed to disk and renamed over the
// target. False with the reason in *error on failure; the old file then stays.
bool writePropertyListFileAtomically(const std::filesystem::path& path, const Value& value, std::string* error);

}  // namespace kit
