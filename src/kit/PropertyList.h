#pragma once
// Property-list files and bytes, read and written with libplist.
//
// Input is untrusted: before libplist sees the bytes, their size, nesting
// depth and (for the binary form, whose objects may be shared) the number of
// nodes they expand to are bounded, because libplist recurses over the tree
// and expands shared objects. Both the XML and the binary form are read.
//
// Values keep their types: booleans, integers (signed 64-bit; stored as
// 64-bit words, negative values by cast), reals, strings, dates, data, arrays
// and dictionaries. Null values inside arrays and dictionaries are not stored.
//
// What is written can be read by any property-list reader, and nothing changes
// silently on the way through a file:
// - Text (values and keys) is written as well-formed UTF-8 of characters that
//   XML allows: an invalid byte or a control character other than tab, line
//   feed and carriage return becomes U+FFFD, in both forms and when read.
// - An integer outside the signed 64-bit range, or an <integer> whose text is
//   no number, is read as missing (with a note), never wrapped or cut short.
// - Dates span the years 1 to 9999 (a date outside them is read as missing,
//   with a note, and written as the nearest end). They are kept to the second
//   in the XML form and to the microsecond (give or take one) in the binary form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "kit/Value.h"

namespace kit {

enum class PropertyListFormat { xml, binary };

// Limits applied to every input.
inline constexpr std::size_t kMaxPropertyListBytes = 8u << 20;
inline constexpr int kMaxPropertyListDepth = 256;
inline constexpr std::size_t kMaxPropertyListNodes = 1u << 18;
// Notes kept per input about values read as missing (one more says how many
// further values went the same way).
inline constexpr std::size_t kMaxPropertyListNotes = 16;

// Parses XML or binary bytes. Absent on failure, with the reason in *error
// (when error is not null). Values read as missing are described in *notes
// (when notes is not null), each with its place ("appRules"[2]."x").
std::optional<Value> parsePropertyList(std::span<const std::uint8_t> bytes, std::string* error,
                                       std::vector<std::string>* notes = nullptr);

// The settings-file form: a property list whose root is a dictionary.
std::optional<Dictionary> parseSettingsDictionary(std::span<const std::uint8_t> bytes, std::string* error,
                                                  std::vector<std::string>* notes = nullptr);

// Text as it is written: invalid UTF-8 and characters XML cannot carry
// replaced by U+FFFD.
std::string propertyListText(std::string_view text);
bool isPropertyListText(std::string_view text);
// Makes a value what a file would give back: its text (values and keys) as
// above, its dates within the years 1 to 9999 (NaN as 2001-01-01).
void conformToPropertyList(Value& value);

// Sizes of the XML form of a settings dictionary, without writing it whole:
// what one entry adds (absent when the value is nested deeper than
// kMaxPropertyListDepth; 0 for a Null value), and the size of a dictionary of
// entryCount entries that add entryBytes together.
std::optional<std::size_t> settingsEntrySize(std::string_view key, const Value& value);
std::size_t settingsFileSize(std::size_t entryBytes, std::size_t entryCount);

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
    std::vector<std::string> notes;  // values read as missing (see parsePropertyList)
    bool loaded() const { return status == Status::loaded; }
};

// Reads a property-list file of any root type.
LoadResult loadPropertyListFile(const std::filesystem::path& path);

// Reads a settings file: as above, and a root that is not a dictionary counts
// as unparsable. On success value holds the dictionary.
LoadResult loadSettingsFile(const std::filesystem::path& path);

// Writes value as XML to path atomically: a temporary file in the same folder
// (created when missing), written, flushed to disk and renamed over the
// target. False with the reason in *error on failure (also when the file would
// be larger than kMaxPropertyListBytes, which no reader here accepts); the old
// file then stays.
bool writePropertyListFileAtomically(const std::filesystem::path& path, const Value& value, std::string* error);

}  // namespace kit
