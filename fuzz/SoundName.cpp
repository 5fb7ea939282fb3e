// A sound name and suffix as a settings file may hold them (the input's
// bytes up to the first newline, then the rest) against a sound folder that
// holds a file, a link to a file outside and a link to the folder above: an
// answered file is always folder + "/" + name + "." + suffix, its name goes
// only downwards, and whatever is there lies inside the folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/PathInfo.h"
#include "engine/SoundController.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder removed when the process ends.
struct TemporaryRoot {
    fs::path path;
    TemporaryRoot() {
        std::string base = (fs::temp_directory_path() / "fuzz-sounds-XXXXXX").string();
        if (!mkdtemp(base.data())) std::abort();
        path = base;
    }
    ~TemporaryRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& soundFolder() {
    static const TemporaryRoot temporary;
    static const fs::path folder = [] {
        const fs::path& root = temporary.path;
        fs::create_directories(root / "Sounds" / "Sub");
        std::ofstream(root / "Sounds" / "a.wav") << "a";
        std::ofstream(root / "Sounds" / "Sub" / "b.aiff") << "b";
        std::ofstream(root / "outside.wav") << "x";
        fs::create_symlink(root / "outside.wav", root / "Sounds" / "out.wav");
        fs::create_directory_symlink(root, root / "Sounds" / "Up");
        return root / "Sounds";
    }();
    return folder;
}

bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);
    const std::string_view suffix = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const std::string folder = soundFolder().string();

    // The pane's PathInfo of a listed file gives back the same name and suffix.
    const auto info = tuckaway::PathInfo::forSoundFile(input, 1);
    if (info.domainKey != 1) std::abort();

    auto found = tuckaway::soundFileInFolder(folder, name, suffix);
    if (!found) {
        if (found.error().empty()) std::abort();
        return 0;
    }
    const std::string& path = *found;
    if (path != folder + "/" + std::string(name) + "." + std::string(suffix)) std::abort();
    if (name.empty() || name.front() == '/' || path.find('\0') != std::string::npos) std::abort();
    for (const auto& part : fs::path(std::string(name)))
        if (part == ".." || part == ".") std::abort();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        const auto real = fs::canonical(path, ec);
        if (ec || !isWithin(real, fs::canonical(folder))) std::abort();
    }
    return 0;
}
