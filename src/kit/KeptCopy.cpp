/*
 * Builds and parses the names of kept copies, and renames a file to the first free one.
 * keptCopyPath and keptCopyNumber mirror each other: copy 1 is the file name plus the suffix, and
 * copy N ≥ 2 adds ".N", the only spelling keptCopyNumber accepts. moveAside tries numbers in order
 * with the kernel's no-replace rename, so nothing already at a name is overwritten. Where that
 * rename is not supported, it checks that the name is free and then uses a plain rename.
 */
#include "kit/KeptCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kit {

std::filesystem::path keptCopyPath(const std::filesystem::path& path, std::string_view suffix, int number) {
    std::filesystem::path copy = path;
    copy += std::string(suffix);
    // Copy 1 gets no number: with the suffix ".bad", "settings" becomes "settings.bad", and copy 3
    // becomes "settings.bad.3".
    if (number > 1) copy += "." + std::to_string(number);
    return copy;
}

bool isKeptCopyName(std::string_view name, std::string_view suffix) {
    // A last dot followed only by digits is cut off first, so "x.bad.12" is tested as "x.bad"; a
    // bare trailing dot or a non-digit ending stays.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size() &&
                                          name.find_first_not_of("0123456789", dot + 1) == std::string_view::npos)
        name = name.substr(0, dot);
    // The name must be longer than the suffix, so the suffix on its own is no copy's name.
    return name.size() > suffix.size() && name.ends_with(suffix);
}

std::optional<int> keptCopyNumber(std::string_view name, std::string_view of, std::string_view suffix) {
    if (of.empty() || !name.starts_with(of)) return std::nullopt;
    name.remove_prefix(of.size());
    if (!name.starts_with(suffix)) return std::nullopt;
    name.remove_prefix(suffix.size());
    if (name.empty()) return 1;
    if (name.front() != '.') return std::nullopt;
    name.remove_prefix(1);
    // Digits without a leading zero, at most as many as the largest number.
    if (name.empty() || name.size() > 5 || name.front() == '0' ||
        name.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // At most five digits cannot overflow an int. The range check then rejects ".1", since copy 1
    // has no number, and anything above kMaxKeptCopies.
    int number = 0;
    for (const char c : name) number = number * 10 + (c - '0');
    if (number < 2 || number > kMaxKeptCopies) return std::nullopt;
    return number;
}

std::optional<std::filesystem::path> moveAside(int folder, const std::filesystem::path& path, std::string_view suffix,
                                               std::string* error, int firstNumber) {
    // A firstNumber below 1 starts at copy 1.
    for (int number = std::max(firstNumber, 1); number <= kMaxKeptCopies; ++number) {
        const std::filesystem::path target = keptCopyPath(path, suffix, number);
        if (::renameat2(folder, path.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        int e = errno;
        if (e == EEXIST) continue;
        if (e == EINVAL || e == ENOSYS) {
            // A file system without the no-replace rename.
            struct stat st {};
            // The lookup does not follow links, so a link at the name, even a dangling one, counts
            // as taken and the loop moves on.
            if (::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            e = errno;
            // Only a name that does not exist leads to the plain rename; any other lookup failure
            // is reported.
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
