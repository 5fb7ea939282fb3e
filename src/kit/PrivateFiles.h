#pragma once
// Files that only the person who runs us may read: a folder of our own
// (mode 0700) and files in it created 0600. Pending crash uploads and the
// feedback mailer's temporary system profile live in such folders.
//
// Any thread; the calls touch only the paths given.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace kit {

// Creates the folder (missing parents with the usual modes) and makes the
// folder itself ours alone: mode 0700, tightened when it exists already.
// Fails when the path is a symbolic link or no folder, or when another user
// owns it.
bool makePrivateFolder(const std::filesystem::path& folder, std::error_code& error);

// Writes the bytes through a temporary file beside the path, created anew
// with mode 0600 (never through a link), flushed and renamed over the path.
// On failure the temporary is removed and the path is left as it was.
bool writePrivateFile(const std::filesystem::path& path, std::string_view data, std::error_code& error);

// Removes everything inside the folder (the files an earlier run left behind
// when it was ended mid-way); the folder stays. Answers how many entries went.
std::size_t removeFolderContents(const std::filesystem::path& folder);

}  // namespace kit
