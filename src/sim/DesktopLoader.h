#pragma once
// Reads desktop files (JSON, format in docs/desktop-files.md) into a
// DesktopDescription. The input is untrusted: sizes, counts and nesting are
// bounded, every value is checked, unknown keys are refused, and a problem
// is reported with the file, the place (line and column for a syntax error,
// the JSON path such as `applications[2].windows[0].frame` for a bad value)
// and the reason. Nothing is half-loaded: a failed load gives no description.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sim/Desktop.h"

namespace sim {

struct DesktopLoadError {
    std::string file;
    // Syntax errors: where in the text (1-based); 0 when not known.
    int line = 0;
    int column = 0;
    // Bad values: the JSON path of the value ("" for the whole document).
    std::string path;
    std::string reason;

    // "desk.json:3:14: syntax error: ..." or "desk.json: applications[2].windows[0].frame: ...".
    std::string message() const;
};

struct DesktopLoadResult {
    std::optional<DesktopDescription> description;
    DesktopLoadError error;  // when there is no description
    bool ok() const { return description.has_value(); }
};

class DesktopLoader {
public:
    // Largest desktop file read, in bytes.
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
    // Deepest nesting of arrays and objects.
    static constexpr int kMaxDepth = 32;

    static DesktopLoadResult loadFile(const std::filesystem::path& path);
    // `fileName` names the text in error messages.
    static DesktopLoadResult loadText(std::string_view text, std::string fileName = "<desktop>");
};

}  // namespace sim
