#pragma once
// Copies kept of a file beside it — a file that could not be read, set
// aside; a copy kept before a reset — never replace an earlier one: the
// first is <file><suffix>, later ones <file><suffix>.2, .3 and so on. The
// settings files (UserDefaults.h) and the usage outbox keep theirs so.
//
// Any thread; the calls touch only the names given.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

inline constexpr int kMaxKeptCopies = 10000;

// The kept copy numbered `number` (1 for the first) of the file at `path`.
std::filesystem::path keptCopyPath(const std::filesystem::path& path, std::string_view suffix, int number);

// Whether `name` is a kept copy's name of some file: it ends in `suffix`,
// or in `suffix` and a number (".2", ".3" ...).
bool isKeptCopyName(std::string_view name, std::string_view suffix);

// The number of the kept copy `name` of the file named `of` (1 for
// "<of><suffix>", N for "<of><suffix>.N", 2 ≤ N ≤ kMaxKeptCopies, written
// as keptCopyPath writes it), or nullopt when `name` is none of its copies.
std::optional<int> keptCopyNumber(std::string_view name, std::string_view of, std::string_view suffix);

// Renames the file at `path` to its first free kept-copy name numbered
// `firstNumber` or later, never over anything there (a link at a name is
// taken for a copy as well). `path` is looked up in the open folder
// `folder` (a descriptor), or as a path when `folder` is AT_FDCWD. The path
// (or name) moved to, or nullopt with the reason, for people, in *error.
std::optional<std::filesystem::path> moveAside(int folder, const std::filesystem::path& path, std::string_view suffix,
                                               std::string* error, int firstNumber = 1);

}  // namespace kit
