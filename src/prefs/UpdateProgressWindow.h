#pragma once
// The progress of an update's download: a small window ("UpdateProgress" of
// resources/UpdateProgress.json) with the version being downloaded, a bar
// and how much has arrived ("2.1 MB of 5.0 MB"), and a Cancel button (also
// Escape) that ends the download. The download goes on in the background
// while the program is used.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace tuckaway {

class UpdateProgressWindow {
public:
    // Shows (or updates) the window for `version`: `received` of `total`
    // bytes; Cancel hides the window and runs `cancel`.
    static void show(const std::string& version, std::uint64_t received, std::uint64_t total,
                     std::function<void()> cancel);
    // Orders the window out.
    static void hide();
};

// A byte count for people, in decimal units: "512 bytes", "4.9 KB", "2.1 MB".
std::string updateByteCountText(std::uint64_t bytes);

}  // namespace tuckaway
