#pragma once
// Everything under a folder as it is, to tell that a clean-up left a
// person's things alone: each entry's relative path with its kind, mode and
// bytes (a link with what it points to, never followed).

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace testsupport {

inline std::map<std::string, std::string> fileTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o ", unsigned(st.st_mode & 07777));
        std::string what = mode;
        if (S_ISLNK(st.st_mode)) {
            what += "link to " + fs::read_symlink(path, ec).string();
        } else if (S_ISDIR(st.st_mode)) {
            what += "folder";
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            what += "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            what += "other";
        }
        out[path.lexically_relative(folder).string()] = what;
    }
    return out;
}

}  // namespace testsupport
