#include "kit/KeptCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kit {

std::filesystem::path keptCopyPath(const std::filesystem::path& path, std::string_view suffix, int number) {
    std::filesystem::path copy = path;
    copy += std::string(suffix);
    if (number > 1) copy += "." + std::to_string(number);
    return copy;
}

bool isKeptCopyName(std::string_view name, std::string_view suffix) {
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size() &&
                                          name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos)
        name = name.substr(0, dot);
    return name.size() > suffix.size() && name.ends_with(suffix);
}

std::optional<std::filesystem::path> moveAside(int folder, const std::filesystem::path& path, std::string_view suffix,
                                               std::string* error) {
    for (int number = 1; number <= kMaxKeptCopies; ++number) {
        const std::filesystem::path target = keptCopyPath(path, suffix, number);
        if (::renameat2(folder, path.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        int e = errno;
        if (e == EEXIST) continue;
        if (e == EINVAL || e == ENOSYS) {
            // A file system without the no-replace rename.
            struct stat st {};
            if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            e = errno;
            if (e == ENOENT) {
                if (::renameat(folder, path.c_str(), folder, target.c_str()) == 0) return target;
                e = errno;
            }
        }
        *error = std::strerror(e);
        return std::nullopt;
    }
    *error = fmt::format("{} copies are kept already", kMaxKeptCopies);
    return std::nullopt;
}

}  // namespace kit
