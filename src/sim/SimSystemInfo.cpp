/*
 * Reads facts about the simulated machine from the desktop's configuration, under the desktop's
 * lock. Missing or ill-typed entries become absent values or failure results rather than
 * exceptions. Sysctl entries are looked up by name and checked for type, and strings are also
 * checked for UTF-8. Tool runs are answered from canned outputs keyed by command line. A local
 * UTF-8 checker and a MAC-address parser support these lookups.
 */
#include "sim/SimSystemInfo.h"

#include <climits>

#include "sim/Desktop.h"

namespace sim {

namespace {

// Walks the string one encoded character at a time: the lead byte gives the length, each
// continuation byte must match 10xxxxxx, and the decoded value is then range-checked. For example,
// C3 A9 decodes to U+00E9 and passes, while C0 80 decodes to 0 and fails as overlong.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Length 0 covers stray continuation bytes and lead bytes F8 and above; the size check
        // rejects a sequence cut off at the end of the string.
        if (len == 0 || i + std::size_t(len) > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(len);
    }
    return true;
}

}  // namespace

SimSystemInfo::SimSystemInfo(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

std::optional<kit::Data> SimSystemInfo::parseMacAddress(std::string_view text) {
    // 17 characters is six two-digit pairs plus five colons. For example, "0a:1B:2c:3d:4e:5f"
    // gives the bytes 0A 1B 2C 3D 4E 5F, since upper- and lower-case hex digits are both accepted.
    if (text.size() != 17) return std::nullopt;
    kit::Data out;
    for (std::size_t i = 0; i < 6; ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hex(text[i * 3]), lo = hex(text[i * 3 + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The sixth pair ends the text, so only the first five pairs need a following colon.
        if (i < 5 && text[i * 3 + 2] != ':') return std::nullopt;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return out;
}

std::optional<std::string> SimSystemInfo::platformUUID() {
    auto l = desktop_->lock();
    auto& u = desktop_->config().platformUUID;
    // An empty configured UUID counts as none.
    if (u.empty()) return std::nullopt;
    return u;
}

std::optional<std::vector<platform::EthernetInterface>> SimSystemInfo::primaryEthernetInterfaces() {
    auto l = desktop_->lock();
    std::vector<platform::EthernetInterface> out;
    // A malformed address still yields an interface, with its address absent. The list itself is
    // always returned, possibly empty.
    for (auto& m : desktop_->config().macAddresses) out.push_back(platform::EthernetInterface{parseMacAddress(m)});
    return out;
}

platform::Result<std::string> SimSystemInfo::sysctlString(std::string_view name) {
    auto l = desktop_->lock();
    auto& values = desktop_->config().sysctl;
    auto it = values.find(std::string(name));
    if (it == values.end()) return platform::Result<std::string>::failure("sysctl: unknown name " + std::string(name));
    auto* s = it->second.asString();
    if (!s) return platform::Result<std::string>::failure("sysctl: " + std::string(name) + " is not a string");
    if (!isValidUtf8(*s))
        return platform::Result<std::string>::failure("sysctl: " + std::string(name) + " is not valid UTF-8");
    return *s;
}

platform::Result<std::int32_t> SimSystemInfo::sysctlInt32(std::string_view name) {
    auto l = desktop_->lock();
    auto& values = desktop_->config().sysctl;
    auto it = values.find(std::string(name));
    if (it == values.end())
        return platform::Result<std::int32_t>::failure("sysctl: unknown name " + std::string(name));
    auto* i = it->second.asInteger();
    // Rejects non-integer values and integers outside the 32-bit range, such as 2147483648.
    if (!i || *i < INT32_MIN || *i > INT32_MAX)
        return platform::Result<std::int32_t>::failure("sysctl: " + std::string(name) + " is not a 32-bit integer");
    return std::int32_t(*i);
}

std::optional<std::string> SimSystemInfo::localeCollatorIdentifier() {
    auto l = desktop_->lock();
    return desktop_->config().localeCollatorIdentifier;
}

platform::Result<platform::ToolOutput> SimSystemInfo::runTool(const std::string& path,
                                                             const std::vector<std::string>& arguments) {
    auto l = desktop_->lock();
    auto& outputs = desktop_->config().toolOutputs;
    std::string full = path;
    // For path /bin/tool with arguments -a and b, the key is "/bin/tool -a b"; "/bin/tool" alone
    // is tried only when that key is missing. Every output found reports exit status 0.
    for (auto& a : arguments) full += " " + a;
    auto it = outputs.find(full);
    if (it == outputs.end()) it = outputs.find(path);
    if (it == outputs.end())
        return platform::Result<platform::ToolOutput>::failure("The tool " + path + " could not be started.");
    return platform::ToolOutput{it->second, 0};
}

}  // namespace sim
