/*
 * Turns log entries into text: level names, the written line with private arguments replaced by
 * the redaction marker, and a UTC date stamp. renderLogMessage scans the format once, copying
 * plain text, and for each placeholder uses annotationIsPublic and the entry's isPrivate flag to
 * choose between its argument and the marker.
 */
#include "platform/LogSink.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace platform {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "Debug";
    case LogLevel::info: return "Info";
    case LogLevel::default_: return "Default";
    case LogLevel::error: return "Error";
    case LogLevel::fault: return "Fault";
    }
    // Reached only for a raw value outside the enum.
    return "Default";
}

namespace {

// True when the annotation between the braces of "%{...}@" marks the argument
// public: one of its comma-separated words is "public" and none is "private".
bool annotationIsPublic(std::string_view annotation) {
    // Any "private" word decides at once, so "public, private" is private; an empty annotation, or
    // one without "public", stays false.
    bool isPublic = false;
    while (!annotation.empty()) {
        const auto comma = annotation.find(',');
        std::string_view word = annotation.substr(0, comma);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word == "private") return false;
        if (word == "public") isPublic = true;
        if (comma == std::string_view::npos) break;
        annotation.remove_prefix(comma + 1);
    }
    return isPublic;
}

}  // namespace

std::string renderLogMessage(const LogEntry& entry) {
    const std::string_view format = entry.format;
    std::string out;
    out.reserve(format.size() + 64);
    std::size_t next = 0;  // index of the next argument
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // A '%' as the last character has no conversion character after it and is copied as text.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            ++i;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        std::string_view annotation;
        if (format[j] == '{') {
            const auto close = format.find('}', j);
            // For example "x %{public}", where '}' ends the format with no conversion character
            // after it, is copied as it stands.
            if (close == std::string_view::npos || close + 1 >= format.size()) {
                // Not a placeholder: the rest is plain text.
                out.append(format.substr(i));
                break;
            }
            annotation = format.substr(j + 1, close - j - 1);
            j = close + 1;
        }
        // format[j] is the conversion character; the placeholder ends after it.
        const bool isPublic = !entry.isPrivate && annotationIsPublic(annotation);
        // "%@" without braces has an empty annotation and is redacted, and so is a placeholder
        // past the last argument.
        if (isPublic && next < entry.arguments.size()) {
            out += entry.arguments[next];
        } else {
            out += kRedacted;
        }
        // The index advances for redacted placeholders too, so the third placeholder always takes
        // the third argument.
        ++next;
        i = j + 1;
    }
    return out;
}

std::string formatLogDate(kit::Date date) {
    // Seconds between 1970-01-01 and 2001-01-01.
    constexpr double kReferenceOffset = 978307200.0;
    const double unixSeconds = date.secondsSinceReferenceDate + kReferenceOffset;
    // Dates outside years 1..9999 (or not finite) are shown as the raw number.
    if (!std::isfinite(unixSeconds) || unixSeconds < -62135596800.0 || unixSeconds >= 253402300800.0) {
        return fmt::format("{}", date.secondsSinceReferenceDate);
    }
    double whole = std::floor(unixSeconds);
    // The fraction rounds to whole milliseconds; 0.9996 s gives 1000, which carries into the
    // seconds as whole 1, millis 0. floor() keeps the fraction positive for dates before 1970.
    auto millis = static_cast<int>(std::lround((unixSeconds - whole) * 1000.0));
    if (millis >= 1000) {
        whole += 1;
        millis -= 1000;
    }
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm{};
    // Falls back to the raw number when the C library cannot break the time down.
    if (gmtime_r(&t, &tm) == nullptr) return fmt::format("{}", date.secondsSinceReferenceDate);
    // tm counts years from 1900 and months from 0; a date of 0 seconds prints as "2001-01-01
    // 00:00:00.000".
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

}  // namespace platform
