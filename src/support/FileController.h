#pragma once
// The file operations behind the diagnostic texts: the standard folders
// (found and created), the path of the application's settings property list,
// reading a property list as a dictionary, and the settings text (one line
// "key: value" per entry).
//
// Main thread.

#include <optional>
#include <string>

#include "kit/Value.h"
#include "platform/System.h"

namespace tuckaway {

class FileController {
public:
    static FileController& shared();

    // The first path of the kind in the domain, with `component` appended
    // when not empty, created with any missing folders. Empty on failure
    // (logged in the directory category).
    std::string findOrCreateDirectory(platform::SearchPathDirectory directory, platform::SearchPathDomain domain,
                                      const std::string& component);
    // <Library>/Preferences/<bundle identifier>.plist; empty without an
    // identifier.
    std::string settingsPropertyListPath();
    // The property list at the path when its top level is a dictionary.
    std::optional<kit::Dictionary> readPropertyList(const std::string& path);
    // One line per entry: the key, ": ", the value and a line feed, in the
    // dictionary's order. Texts stand as they are; other values in their
    // one-line description. Line feeds and other control characters inside
    // a key or value are written as escapes ("\n", "\t", "\u001b") so that
    // every entry stays one line.
    std::string keyValueText(const kit::Dictionary& dictionary);
    // keyValueText of the settings property list; empty when it cannot be read.
    std::string settingsText();
};

}  // namespace tuckaway
