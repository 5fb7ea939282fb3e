/*
 * Gives each test its own scratch folder: the constructor has mkdtemp create a uniquely named
 * directory under the system temporary directory, aborting if that fails, and the destructor
 * deletes it with everything inside. Copying is deleted so only one object ever removes a folder.
 * writeFile creates any missing parent folders and replaces a file's bytes, and readFile returns a
 * file's bytes unchanged.
 */
#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace kit {
// Readable values in test failure messages.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.description(); }
}  // namespace kit

namespace kittest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-kit-XXXXXX").string();
        // mkdtemp fills in the trailing X's of the buffer in place, so the changed pattern is the
        // created folder's path.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps cleanup failures from throwing out of a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kittest
