/*
 * Loads a desktop description from JSON text, bounded in size and nesting, into a
 * DesktopDescription, or else fills a DesktopLoadError saying where it failed. loadText checks
 * size and depth on the raw text first. It then parses with a callback that stops at a key given
 * twice, and hands the tree to a Reader. Reader wraps each value in a Node that carries its dotted
 * path, so any check can throw a Failure naming the offending spot; loadText turns Failure and
 * parser exceptions into the error. Reader reads sections in a fixed order and builds windows only
 * in finish, once every application and the Dock are collected.
 */
#include "sim/DesktopLoader.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "kit/RegularFile.h"
#include "platform/AXNames.h"
#include "sim/SimSystemInfo.h"

namespace sim {

using nlohmann::json;

// Formats "file:line:column: path: reason", dropping the position when line is 0 and the path when
// empty; e.g. "d.json: screens[0].frame: must have an area".
std::string DesktopLoadError::message() const {
    std::string out = file;
    if (line > 0) out += ":" + std::to_string(line) + ":" + std::to_string(column);
    out += ": ";
    if (!path.empty()) out += path + ": ";
    return out + reason;
}

namespace {

// Bounds of what a desktop file may describe.
constexpr std::size_t kMaxScreens = 16;
constexpr std::size_t kMaxSpaces = 16;
constexpr std::size_t kMaxApplications = 512;
constexpr std::size_t kMaxWindows = 4096;
constexpr std::size_t kMaxMenus = 32;
constexpr std::size_t kMaxMenuItems = 256;
constexpr std::size_t kMaxBundles = 1024;
constexpr std::size_t kMaxMapEntries = 1024;
// Per-string limit applied by Node::string; toolOutputs values bypass it with their own 1 MiB cap.
constexpr std::size_t kMaxString = 4096;
// Default range of Node::number, applied to both signs.
constexpr double kMaxCoordinate = 1e6;
constexpr int kMaxContentDepth = 256;
constexpr double kMaxDelay = 3600;

// Thrown by Node::fail and DuplicateKeys, and caught in loadText, which copies path and reason
// into the load error.
struct Failure {
    std::string path;
    std::string reason;
};

// A JSON value with the path that leads to it.
class Node {
public:
    // Holds a reference, not a copy, so a Node must not outlive the json it wraps.
    Node(const json& v, std::string path) : v_(v), path_(std::move(path)) {}

    const json& value() const { return v_; }
    const std::string& path() const { return path_; }
    // Being [[noreturn]], fail lets value-returning helpers end with it and no return.
    [[noreturn]] void fail(const std::string& reason) const { throw Failure{path_, reason}; }

    // Child paths join keys with '.' and indices with "[i]", with no leading dot at the root: "" →
    // "screens" → "screens[0]" → "screens[0].frame".
    Node at(std::string_view key) const {
        return Node(v_.at(std::string(key)), path_.empty() ? std::string(key) : path_ + "." + std::string(key));
    }
    Node at(std::size_t i) const { return Node(v_.at(i), path_ + "[" + std::to_string(i) + "]"); }
    bool has(std::string_view key) const { return v_.is_object() && v_.contains(std::string(key)); }

    // Rejects a non-object, and reports the first key not in the allowed list at that key's own
    // path.
    void requireObject(std::initializer_list<std::string_view> allowed) const {
        if (!v_.is_object()) fail("must be an object");
        for (auto& [k, val] : v_.items()) {
            bool known = false;
            for (auto a : allowed) known = known || a == k;
            if (!known) at(k).fail("unknown key");
        }
    }
    // Checks only the array and its length; callers still validate each element.
    std::size_t arraySize(std::size_t max) const {
        if (!v_.is_array()) fail("must be an array");
        if (v_.size() > max) fail("more than " + std::to_string(max) + " entries");
        return v_.size();
    }

    // The length limit counts bytes, not characters.
    std::string string() const {
        if (!v_.is_string()) fail("must be a string");
        auto& s = v_.get_ref<const std::string&>();
        if (s.size() > kMaxString) fail("longer than " + std::to_string(kMaxString) + " bytes");
        return s;
    }
    bool boolean() const {
        if (!v_.is_boolean()) fail("must be true or false");
        return v_.get<bool>();
    }
    // Non-finite values fail whatever the bounds.
    double number(double min = -kMaxCoordinate, double max = kMaxCoordinate) const {
        if (!v_.is_number()) fail("must be a number");
        double d = v_.get<double>();
        if (!std::isfinite(d) || d < min || d > max)
            fail("must be between " + shortNumber(min) + " and " + shortNumber(max));
        return d;
    }
    // Unsigned integers above INT64_MAX fail before conversion, so they cannot wrap to negative
    // values; JSON floats such as 2.0 fail as non-integers.
    std::int64_t integer(std::int64_t min, std::int64_t max) const {
        if (!v_.is_number_integer()) fail("must be an integer");
        std::int64_t i;
        if (v_.is_number_unsigned()) {
            auto u = v_.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                fail("must be between " + std::to_string(min) + " and " + std::to_string(max));
            i = std::int64_t(u);
        } else {
            i = v_.get<std::int64_t>();
        }
        if (i < min || i > max) fail("must be between " + std::to_string(min) + " and " + std::to_string(max));
        return i;
    }

    // [x, y, width, height] with a size of zero or more.
    kit::Rect rect() const {
        if (!v_.is_array() || v_.size() != 4) fail("must be [x, y, width, height]");
        // The origin may be negative within the coordinate bound; width and height must lie
        // between 0 and kMaxCoordinate.
        double x = at(0).number(), y = at(1).number(), w = at(2).number(0), h = at(3).number(0);
        return {x, y, w, h};
    }
    kit::Size size() const {
        if (!v_.is_array() || v_.size() != 2) fail("must be [width, height]");
        return {at(0).number(0), at(1).number(0)};
    }
    // "#RRGGBB" or "#AARRGGBB".
    std::uint32_t colour() const {
        auto s = string();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
            s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            fail("must be a colour \"#RRGGBB\" or \"#AARRGGBB\"");
        // A six-digit colour gets an opaque alpha byte: "#336699" becomes 0xFF336699, while eight
        // digits are taken as written.
        auto v = std::uint32_t(std::stoul(s.substr(1), nullptr, 16));
        return s.size() == 7 ? (0xFF000000u | v) : v;
    }

private:
    // Default stream formatting, so 1e6 prints as "1e+06" in messages.
    static std::string shortNumber(double d) {
        std::ostringstream o;
        o << d;
        return o.str();
    }
    const json& v_;
    std::string path_;
};

// Accepts the short name in the table or the name platform::axErrorName gives for the same error.
// success is not in the table, so it can never be returned.
platform::AXError axError(const Node& n) {
    static const std::pair<const char*, platform::AXError> names[] = {
        {"failure", platform::AXError::failure},
        {"illegalArgument", platform::AXError::illegalArgument},
        {"invalidUIElement", platform::AXError::invalidUIElement},
        {"cannotComplete", platform::AXError::cannotComplete},
        {"attributeUnsupported", platform::AXError::attributeUnsupported},
        {"actionUnsupported", platform::AXError::actionUnsupported},
        {"notImplemented", platform::AXError::notImplemented},
        {"apiDisabled", platform::AXError::apiDisabled},
        {"noValue", platform::AXError::noValue},
    };
    auto s = n.string();
    for (auto& [name, e] : names)
        if (s == name || s == platform::axErrorName(e)) return e;
    n.fail("unknown accessibility error \"" + s + "\"");
}

// Keys must be 1 to 256 bytes. A bad key is reported at the map's path, a bad error name at the
// key's.
std::map<std::string, platform::AXError, std::less<>> failingAttributes(const Node& n) {
    if (!n.value().is_object()) n.fail("must be an object of attribute names and errors");
    if (n.value().size() > kMaxMapEntries) n.fail("too many entries");
    std::map<std::string, platform::AXError, std::less<>> out;
    for (auto& [k, v] : n.value().items()) {
        if (k.empty() || k.size() > 256) n.fail("attribute names must have 1 to 256 bytes");
        out[k] = axError(n.at(k));
    }
    return out;
}

// Duplicate strings collapse silently.
std::set<std::string, std::less<>> stringSet(const Node& n) {
    std::set<std::string, std::less<>> out;
    for (std::size_t i = 0, c = n.arraySize(kMaxMapEntries); i < c; ++i) out.insert(n.at(i).string());
    return out;
}

// A bare boolean sets only present; an object sets the fields it names and leaves the rest at
// Button's defaults.
Button button(const Node& n) {
    Button b;
    if (n.value().is_boolean()) {
        b.present = n.boolean();
        return b;
    }
    n.requireObject({"present", "enabled", "reportedEnabled"});
    if (n.has("present")) b.present = n.at("present").boolean();
    if (n.has("enabled")) b.enabled = n.at("enabled").boolean();
    if (n.has("reportedEnabled")) b.reportedEnabled = n.at("reportedEnabled").boolean();
    return b;
}

platform::ActivationPolicy policy(const Node& n) {
    auto s = n.string();
    if (s == "regular") return platform::ActivationPolicy::regular;
    if (s == "accessory") return platform::ActivationPolicy::accessory;
    if (s == "prohibited") return platform::ActivationPolicy::prohibited;
    n.fail("must be \"regular\", \"accessory\" or \"prohibited\"");
}

platform::OperatingSystemVersion osVersion(const Node& n) {
    auto s = n.string();
    std::vector<long> parts;
    std::size_t pos = 0;
    for (;;) {
        auto end = s.find('.', pos);
        auto piece = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (piece.empty() || piece.size() > 4 || piece.find_first_not_of("0123456789") != std::string::npos ||
            parts.size() == 3)
            n.fail("must be a version \"major.minor\" or \"major.minor.patch\"");
        parts.push_back(std::stol(piece));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (parts.size() < 2) n.fail("must be a version \"major.minor\" or \"major.minor.patch\"");
    return {parts[0], parts[1], parts.size() > 2 ? parts[2] : 0};
}

// Converts a JSON value into a property-list value (defaults domains).
kit::Value plistValue(const Node& n) {
    const auto& v = n.value();
    if (v.is_boolean()) return kit::Value(v.get<bool>());
    // Integers are tested before other numbers because is_number also holds for them. Recursion
    // depth is bounded by the nesting check in loadText.
    if (v.is_number_integer()) return kit::Value(n.integer(std::numeric_limits<std::int64_t>::min(),
                                                           std::numeric_limits<std::int64_t>::max()));
    // Floats may reach ±1e300, far wider than the coordinate range.
    if (v.is_number()) return kit::Value(n.number(-1e300, 1e300));
    if (v.is_string()) return kit::Value(n.string());
    if (v.is_array()) {
        kit::Array a;
        for (std::size_t i = 0, c = n.arraySize(kMaxMapEntries); i < c; ++i) a.push_back(plistValue(n.at(i)));
        return kit::Value(std::move(a));
    }
    if (v.is_object()) {
        // Only the entry count is checked; object keys have no length limit of their own here.
        if (v.size() > kMaxMapEntries) n.fail("too many entries");
        kit::Dictionary d;
        for (auto& [k, val] : v.items()) d[k] = plistValue(n.at(k));
        return kit::Value(std::move(d));
    }
    // Only null is left by now, and it has no property-list counterpart.
    n.fail("null has no property-list form");
}

// The object check comes first, so asDictionary always has a dictionary to dereference.
kit::Dictionary plistDictionary(const Node& n) {
    if (!n.value().is_object()) n.fail("must be an object");
    return *plistValue(n).asDictionary();
}

// Builds a DesktopDescription in d_ while tracking claimed pids and window numbers. read moves d_
// out, so each Reader serves one read.
class Reader {
public:
    DesktopDescription read(const json& root) {
        Node r(root, "");
        // The root may hold only these keys; any other fails at its own path.
        r.requireObject({"osVersion", "screens", "spaces", "currentSpace", "us", "dock", "globalDefaults",
                         "persistentDomains", "bundles", "applications", "accessibilityTrusted", "hotKeysAvailable",
                         "tapTimeout", "doubleClickInterval", "doubleClickDistance", "notificationDelay",
                         "launchDelay", "system", "loginItems"});
        if (r.has("osVersion")) d_.osVersion = osVersion(r.at("osVersion"));
        // Screens and spaces come first, because windows are later placed against the first screen
        // and checked against the spaces.
        readScreens(r);
        readSpaces(r);
        // Without "us", the default pid is still claimed, so neither the Dock nor an application
        // can take it.
        if (r.has("us"))
            readUs(r.at("us"));
        else
            usePid(r, d_.ourPid);
        if (r.has("globalDefaults")) d_.globalDefaults = plistDictionary(r.at("globalDefaults"));
        // Domain names must be 1 to 255 bytes, free of '/', and not "." or ".."; each value must
        // be an object.
        if (r.has("persistentDomains")) {
            auto n = r.at("persistentDomains");
            if (!n.value().is_object()) n.fail("must be an object of domain names and dictionaries");
            if (n.value().size() > kMaxMapEntries) n.fail("too many entries");
            for (auto& [name, v] : n.value().items()) {
                if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos || name == "." ||
                    name == "..")
                    n.at(name).fail("is not a usable domain name");
                d_.persistentDomains[name] = plistDictionary(n.at(name));
            }
        }
        // Bundles come before applications, which may refer to them by path or identifier.
        if (r.has("bundles")) readBundles(r.at("bundles"));
        if (r.has("applications")) readApplications(r.at("applications"));
        // Read after applications, so an automatic Dock pid comes after theirs. Read after
        // persistentDomains, so a given orientation overwrites that domain's key.
        if (r.has("dock")) readDock(r.at("dock"));
        if (r.has("accessibilityTrusted")) d_.accessibilityTrusted = r.at("accessibilityTrusted").boolean();
        if (r.has("hotKeysAvailable")) d_.hotKeysAvailable = r.at("hotKeysAvailable").boolean();
        // Each timing value has its own range: the tap, notification and launch delays up to
        // kMaxDelay, the double-click interval up to 60 and the distance up to 1000.
        if (r.has("tapTimeout")) d_.tapTimeout = r.at("tapTimeout").number(0, kMaxDelay);
        if (r.has("doubleClickInterval")) d_.doubleClickInterval = r.at("doubleClickInterval").number(0, 60);
        if (r.has("doubleClickDistance")) d_.doubleClickDistance = r.at("doubleClickDistance").number(0, 1000);
        if (r.has("notificationDelay")) d_.notificationDelay = r.at("notificationDelay").number(0, kMaxDelay);
        if (r.has("launchDelay")) d_.launchDelay = r.at("launchDelay").number(0, kMaxDelay);
        if (r.has("system")) readSystem(r.at("system"));
        if (r.has("loginItems")) {
            auto n = r.at("loginItems");
            if (!n.value().is_object()) n.fail("must be an object of names and paths");
            if (n.value().size() > kMaxMapEntries) n.fail("too many entries");
            // Values go through Node::string; names are bounded only by the entry count.
            for (auto& [k, v] : n.value().items()) d_.loginItems[k] = n.at(k).string();
        }
        // finish reads every window and moves the applications into d_, so it must run last.
        finish(r);
        return std::move(d_);
    }

private:
    void readSystem(const Node& n) {
        n.requireObject({"platformUUID", "macAddresses", "sysctl", "toolOutputs", "localeCollator"});
        if (n.has("platformUUID")) d_.platformUUID = n.at("platformUUID").string();
        if (n.has("macAddresses")) {
            auto m = n.at("macAddresses");
            // At most 64 addresses, each accepted by SimSystemInfo::parseMacAddress; the text is
            // stored as it was given.
            for (std::size_t i = 0, c = m.arraySize(64); i < c; ++i) {
                auto text = m.at(i).string();
                if (!SimSystemInfo::parseMacAddress(text)) m.at(i).fail("must be a MAC address \"aa:bb:cc:dd:ee:ff\"");
                d_.macAddresses.push_back(text);
            }
        }
        if (n.has("sysctl")) {
            auto m = n.at("sysctl");
            if (!m.value().is_object()) m.fail("must be an object of names and values");
            if (m.value().size() > kMaxMapEntries) m.fail("too many entries");
            for (auto& [k, v] : m.value().items()) {
                auto e = m.at(k);
                // A string value stays a string; anything else must be an integer, so floats,
                // booleans and objects fail.
                if (v.is_string())
                    d_.sysctl[k] = kit::Value(e.string());
                else
                    d_.sysctl[k] = kit::Value(e.integer(std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()));
            }
        }
        if (n.has("toolOutputs")) {
            auto m = n.at("toolOutputs");
            if (!m.value().is_object()) m.fail("must be an object of tool command lines and outputs");
            if (m.value().size() > kMaxMapEntries) m.fail("too many entries");
            for (auto& [k, v] : m.value().items()) {
                if (k.empty() || k[0] != '/') m.at(k).fail("the tool must be an absolute path");
                auto e = m.at(k);
                if (!v.is_string()) e.fail("must be a string");
                // Outputs are read directly rather than through Node::string, so they may reach 1
                // MiB instead of kMaxString.
                if (v.get_ref<const std::string&>().size() > 1024 * 1024) e.fail("longer than 1 MiB");
                d_.toolOutputs[k] = v.get<std::string>();
            }
        }
        if (n.has("localeCollator")) {
            auto e = n.at("localeCollator");
            // An explicit null clears the collator identifier, while an absent key leaves the
            // default.
            if (e.value().is_null())
                d_.localeCollatorIdentifier.reset();
            else
                d_.localeCollatorIdentifier = e.string();
        }
    }

    void readScreens(const Node& r) {
        // With no "screens" key, one 1440×900 screen at the origin, numbered 1 and with scale 1,
        // is used.
        if (!r.has("screens")) {
            d_.screens.push_back(platform::Screen{1, {0, 0, 1440, 900}, {}, 1, ""});
            return;
        }
        auto n = r.at("screens");
        auto count = n.arraySize(kMaxScreens);
        if (count == 0) n.fail("must hold at least one screen");
        std::set<std::int64_t> numbers;
        for (std::size_t i = 0; i < count; ++i) {
            auto s = n.at(i);
            s.requireObject({"frame", "visibleFrame", "scale", "name", "number"});
            platform::Screen screen;
            if (!s.has("frame")) s.fail("needs a frame");
            screen.frame = s.at("frame").rect();
            if (screen.frame.isEmpty()) s.at("frame").fail("must have an area");
            // The first screen anchors window coordinates, so it must start at (0, 0).
            if (i == 0 && (screen.frame.origin.x != 0 || screen.frame.origin.y != 0))
                s.at("frame").fail("screen 0 must lie at the origin (0, 0)");
            if (s.has("visibleFrame")) screen.visibleFrame = s.at("visibleFrame").rect();
            // Scale lies between 1 and 4 and defaults to 1.
            screen.backingScaleFactor = s.has("scale") ? s.at("scale").number(1, 4) : 1;
            if (s.has("name")) screen.localizedName = s.at("name").string();
            screen.number = s.has("number") ? s.at("number").integer(1, INT32_MAX) : std::int64_t(i + 1);
            // Numbers default to index + 1, so a given number can clash with a later default:
            // screen 0 numbered 2 and an unnumbered screen 1 fail at screen 1's frame.
            if (!numbers.insert(screen.number).second) s.at(s.has("number") ? "number" : "frame").fail("screen number used twice");
            d_.screens.push_back(screen);
        }
    }

    // Accepts a count n, which gives ids 1..n named "Desktop 1".."Desktop n", or an array of
    // objects with optional id and name. The default is one space.
    void readSpaces(const Node& r) {
        if (r.has("spaces")) {
            auto n = r.at("spaces");
            if (n.value().is_number_integer()) {
                auto count = n.integer(1, kMaxSpaces);
                for (std::int64_t i = 1; i <= count; ++i)
                    d_.spaces.push_back(platform::Space{platform::SpaceId(i), "Desktop " + std::to_string(i)});
            } else {
                auto count = n.arraySize(kMaxSpaces);
                if (count == 0) n.fail("must hold at least one space");
                for (std::size_t i = 0; i < count; ++i) {
                    auto s = n.at(i);
                    s.requireObject({"id", "name"});
                    platform::Space sp;
                    sp.id = s.has("id") ? platform::SpaceId(s.at("id").integer(1, 1 << 30)) : platform::SpaceId(i + 1);
                    sp.name = s.has("name") ? s.at("name").string() : "Desktop " + std::to_string(i + 1);
                    // Duplicates are found by scanning the spaces read so far and reported at the
                    // repeated entry.
                    for (auto& other : d_.spaces)
                        if (other.id == sp.id) s.fail("space id used twice");
                    d_.spaces.push_back(sp);
                }
            }
        } else {
            d_.spaces.push_back(platform::Space{1, "Desktop 1"});
        }
        // currentSpace defaults to the first space; a given id must name an existing space.
        d_.currentSpace = d_.spaces.front().id;
        if (r.has("currentSpace")) {
            auto n = r.at("currentSpace");
            auto id = platform::SpaceId(n.integer(1, 1 << 30));
            if (!spaceExists(id)) n.fail("no such space");
            d_.currentSpace = id;
        }
    }

    bool spaceExists(platform::SpaceId id) const {
        for (auto& s : d_.spaces)
            if (s.id == id) return true;
        return false;
    }

    void readUs(const Node& n) {
        n.requireObject({"pid", "bundleIdentifier", "name"});
        if (n.has("pid")) d_.ourPid = pid_t(n.at("pid").integer(1, Desktop::kMaxPid));
        if (n.has("bundleIdentifier")) d_.ourBundleIdentifier = n.at("bundleIdentifier").string();
        if (n.has("name")) d_.ourName = n.at("name").string();
        // Claims our pid at "pid" when given, otherwise at the "us" object, so a clash is reported
        // at the right path.
        usePid(n.has("pid") ? n.at("pid") : n, d_.ourPid);
    }

    // Every pid passes through here, given or automatic; a second claim fails at the given node.
    void usePid(const Node& where, pid_t pid) {
        if (!pids_.insert(pid).second) where.fail("pid " + std::to_string(pid) + " used twice");
    }

    // Each path must be absolute and unique. info is read first and the shorthand keys overwrite
    // its entries: info with CFBundleName "A" plus "name": "B" yields "B".
    void readBundles(const Node& n) {
        for (std::size_t i = 0, c = n.arraySize(kMaxBundles); i < c; ++i) {
            auto b = n.at(i);
            b.requireObject({"path", "identifier", "name", "displayName", "version", "build", "executable",
                             "iconColor", "windowsOnLaunch", "policy", "info"});
            InstalledBundle bundle;
            if (!b.has("path")) b.fail("needs a path");
            bundle.path = b.at("path").string();
            if (bundle.path.empty() || bundle.path[0] != '/') b.at("path").fail("must be an absolute path");
            for (auto& other : d_.bundles)
                if (other.path == bundle.path) b.at("path").fail("bundle path used twice");
            if (b.has("info")) bundle.info = plistDictionary(b.at("info"));
            auto str = [&](const char* key, const char* infoKey) {
                if (b.has(key)) bundle.info[infoKey] = b.at(key).string();
            };
            str("identifier", "CFBundleIdentifier");
            str("name", "CFBundleName");
            str("displayName", "CFBundleDisplayName");
            str("version", "CFBundleShortVersionString");
            str("build", "CFBundleVersion");
            str("executable", "CFBundleExecutable");
            if (b.has("iconColor")) bundle.iconColor = b.at("iconColor").colour();
            if (b.has("windowsOnLaunch")) bundle.windowsOnLaunch = int(b.at("windowsOnLaunch").integer(0, 16));
            if (b.has("policy")) bundle.policy = policy(b.at("policy"));
            d_.bundles.push_back(std::move(bundle));
        }
    }

    // Returns the first bundle, in file order, whose path or identifier equals the text.
    const InstalledBundle* findBundle(std::string_view pathOrId) const {
        for (auto& b : d_.bundles)
            if (b.path == pathOrId || b.identifier() == std::optional<std::string>(std::string(pathOrId))) return &b;
        return nullptr;
    }

    void readDock(const Node& n) {
        n.requireObject({"pid", "orientation", "switcher"});
        Application dock;
        // The Dock's pid is given or automatic, and its names, paths and accessory policy are
        // fixed.
        dock.pid = n.has("pid") ? pid_t(n.at("pid").integer(1, Desktop::kMaxPid)) : nextPid();
        usePid(n.has("pid") ? n.at("pid") : n, dock.pid);
        dock.name = "Dock";
        dock.bundleIdentifier = "com.apple.dock";
        dock.bundlePath = "/System/Library/CoreServices/Dock.app";
        dock.executablePath = "/System/Library/CoreServices/Dock.app/Contents/MacOS/Dock";
        dock.policy = platform::ActivationPolicy::accessory;
        dock.iconColor = 0xFF3A3A3A;
        // The Dock gets the epoch itself while applications get epoch + index + 1, so its launch
        // date is the earliest.
        dock.launchDate = kit::Date{kLaunchEpoch};
        // The Dock runs before every application.
        apps_.insert(apps_.begin(), PendingApp{std::move(dock), {}, false});
        if (n.has("orientation")) {
            auto o = n.at("orientation").string();
            if (o != "bottom" && o != "left" && o != "right")
                n.at("orientation").fail("must be \"bottom\", \"left\" or \"right\"");
            d_.dockOrientation = o;
            // The orientation is also written into the com.apple.dock domain, which operator[]
            // creates if absent.
            d_.persistentDomains["com.apple.dock"]["orientation"] = o;
        }
        if (n.has("switcher")) {
            auto s = n.at("switcher");
            s.requireObject({"shown", "selected"});
            if (s.has("shown")) d_.switcher.shown = s.at("shown").boolean();
            if (s.has("selected")) d_.switcher.selectedName = s.at("selected").string();
        }
    }

    // Returns the lowest pid from autoPid_ up that is not yet claimed and moves past it; the
    // caller still claims it through usePid. A later explicit pid equal to one handed out here
    // fails as used twice.
    pid_t nextPid() {
        while (pids_.count(autoPid_)) ++autoPid_;
        return autoPid_++;
    }

    void readApplications(const Node& n) {
        for (std::size_t i = 0, c = n.arraySize(kMaxApplications); i < c; ++i) readApplication(n.at(i), i);
    }

    void readApplication(const Node& n, std::size_t index) {
        n.requireObject({"pid", "name", "bundle", "bundleIdentifier", "bundlePath", "executablePath", "policy",
                         "hidden", "active", "iconColor", "quitDelay", "faults", "menus", "windows",
                         "finishedLaunching"});
        Application a;
        a.pid = n.has("pid") ? pid_t(n.at("pid").integer(1, Desktop::kMaxPid)) : nextPid();
        usePid(n.has("pid") ? n.at("pid") : n, a.pid);
        // Values from the referenced bundle come first; the explicit keys below override them.
        if (n.has("bundle")) {
            auto ref = n.at("bundle").string();
            auto* b = findBundle(ref);
            if (!b) n.at("bundle").fail("no installed bundle has this path or identifier");
            a.bundlePath = b->path;
            a.bundleIdentifier = b->identifier();
            // The name prefers CFBundleDisplayName to CFBundleName, and the executable falls back
            // to that name when CFBundleExecutable is absent.
            if (auto* s = kit::stringIn(b->info, "CFBundleDisplayName"))
                a.name = *s;
            else if (auto* s2 = kit::stringIn(b->info, "CFBundleName"))
                a.name = *s2;
            std::string exe = a.name.value_or("");
            if (auto* s = kit::stringIn(b->info, "CFBundleExecutable")) exe = *s;
            if (!exe.empty()) a.executablePath = b->path + "/Contents/MacOS/" + exe;
            a.iconColor = b->iconColor;
            a.policy = b->policy;
        }
        if (n.has("name")) a.name = n.at("name").string();
        if (n.has("bundleIdentifier")) a.bundleIdentifier = n.at("bundleIdentifier").string();
        if (n.has("bundlePath")) a.bundlePath = n.at("bundlePath").string();
        if (n.has("executablePath")) a.executablePath = n.at("executablePath").string();
        // When no executable path arose, one is derived: bundle path "/Applications/Foo.app" with
        // name "Foo" gives "/Applications/Foo.app/Contents/MacOS/Foo".
        if (!a.executablePath && a.bundlePath && a.name)
            a.executablePath = *a.bundlePath + "/Contents/MacOS/" + *a.name;
        if (n.has("policy")) a.policy = policy(n.at("policy"));
        if (n.has("hidden")) a.hidden = n.at("hidden").boolean();
        if (n.has("finishedLaunching")) a.finishedLaunching = n.at("finishedLaunching").boolean();
        if (n.has("iconColor")) a.iconColor = n.at("iconColor").colour();
        if (n.has("quitDelay")) a.quitDelay = n.at("quitDelay").number(0, kMaxDelay);
        // Launch dates follow file order: the third application listed gets epoch + 3.
        a.launchDate = kit::Date{kLaunchEpoch + double(index + 1)};
        bool active = n.has("active") && n.at("active").boolean();
        // At most one application in the file may be active.
        if (active) {
            if (activeSeen_) n.at("active").fail("only one application can be active");
            activeSeen_ = true;
            d_.activePid = a.pid;
        }
        if (n.has("faults")) {
            auto f = n.at("faults");
            f.requireObject({"accessibilityFails", "refusesToQuit", "ignoresTerminate", "activationFails",
                             "tapCreationFails", "failingAttributes", "silentNotifications"});
            if (f.has("accessibilityFails")) a.accessibilityFails = f.at("accessibilityFails").boolean();
            if (f.has("refusesToQuit")) a.refusesToQuit = f.at("refusesToQuit").boolean();
            if (f.has("ignoresTerminate")) a.ignoresTerminate = f.at("ignoresTerminate").boolean();
            if (f.has("activationFails")) a.activationFails = f.at("activationFails").boolean();
            if (f.has("tapCreationFails")) a.tapCreationFails = f.at("tapCreationFails").boolean();
            if (f.has("failingAttributes")) a.failingAttributes = failingAttributes(f.at("failingAttributes"));
            if (f.has("silentNotifications")) a.silentNotifications = stringSet(f.at("silentNotifications"));
        }
        if (n.has("menus")) {
            auto m = n.at("menus");
            for (std::size_t i = 0, c = m.arraySize(kMaxMenus); i < c; ++i) a.menuBar.push_back(readMenu(m.at(i)));
        }
        // Windows are only recorded here, as a path plus a pointer into the parsed tree; finish
        // reads them later. The pointer refers to the root, not to the temporary Node.
        std::vector<PendingWindow> windows;
        if (n.has("windows")) {
            auto w = n.at("windows");
            for (std::size_t i = 0, c = w.arraySize(kMaxWindows); i < c; ++i) {
                // windowCount_ runs across all applications, so kMaxWindows limits the whole file,
                // not each application.
                if (++windowCount_ > kMaxWindows) w.at(i).fail("more than " + std::to_string(kMaxWindows) + " windows");
                windows.push_back(PendingWindow{w.at(i).path(), &w.at(i).value()});
            }
        }
        apps_.push_back({std::move(a), std::move(windows), true});
    }

    // A menu needs a title and at most kMaxMenuItems items, and every item other than a separator
    // needs a title.
    Menu readMenu(const Node& n) {
        n.requireObject({"title", "items", "listsWindows"});
        Menu m;
        if (!n.has("title")) n.fail("needs a title");
        m.title = n.at("title").string();
        if (n.has("listsWindows")) m.listsWindows = n.at("listsWindows").boolean();
        if (n.has("items")) {
            auto items = n.at("items");
            for (std::size_t i = 0, c = items.arraySize(kMaxMenuItems); i < c; ++i) {
                auto it = items.at(i);
                it.requireObject({"title", "separator", "enabled", "command"});
                MenuItem item;
                if (it.has("separator")) item.separator = it.at("separator").boolean();
                if (it.has("title")) item.title = it.at("title").string();
                if (it.has("enabled")) item.enabled = it.at("enabled").boolean();
                if (it.has("command")) {
                    item.command = it.at("command").string();
                    // command must name one of these actions or be empty.
                    static const std::set<std::string> commands{"", "minimize", "close", "zoom", "new", "quit"};
                    if (!commands.count(item.command))
                        it.at("command").fail("must be \"minimize\", \"close\", \"zoom\", \"new\", \"quit\" or \"\"");
                }
                if (!item.separator && item.title.empty()) it.fail("an item other than a separator needs a title");
                m.items.push_back(std::move(item));
            }
        }
        return m;
    }

    // A window held back for finish: its JSON path and a pointer to its value.
    struct PendingWindow {
        std::string path;
        const json* value;
    };

    // Reads one window for pid and reports "order" through the out-parameter. Given values lie
    // within ±1,000,000, and a missing one becomes INT64_MAX, which puts the window after all
    // ordered ones.
    Window readWindow(const Node& n, pid_t pid, std::int64_t& order) {
        n.requireObject({"number", "title", "frame", "subrole", "level", "alpha", "minimized", "space", "document",
                         "finderPath", "toolbarHeight", "contentColor", "contentRole", "contentDepth", "minSize",
                         "maxSize", "buttons", "faults", "order", "focused"});
        Window w;
        w.pid = pid;
        if (n.has("number")) {
            w.number = platform::WindowNumber(n.at("number").integer(1, INT32_MAX));
            // Explicit numbers are claimed across every application's windows; unnumbered windows
            // keep kNullWindow until finish numbers them.
            if (!numbers_.insert(w.number).second) n.at("number").fail("window number used twice");
        }
        // A null title is accepted and leaves the window without one.
        if (n.has("title") && !n.at("title").value().is_null()) w.title = n.at("title").string();
        if (!n.has("frame")) n.fail("needs a frame");
        auto frame = n.at("frame").rect();
        // The frame is converted with kit::flipRect against the first screen's frame, which
        // readScreens pins to the origin.
        w.frame = kit::flipRect(frame, d_.screens.front().frame);
        if (n.has("subrole")) w.subrole = n.at("subrole").string();
        if (n.has("level")) w.level = std::int32_t(n.at("level").integer(INT32_MIN, INT32_MAX));
        if (n.has("alpha")) w.alpha = n.at("alpha").number(0, 1);
        if (n.has("minimized")) w.minimized = n.at("minimized").boolean();
        // Windows default to the current space; a given id must exist unless it equals kAllSpaces.
        w.space = d_.currentSpace;
        if (n.has("space")) {
            auto s = n.at("space");
            auto id = platform::SpaceId(s.integer(0, 1 << 30));
            if (id != platform::kAllSpaces && !spaceExists(id)) s.fail("no such space");
            w.space = id;
        }
        if (n.has("document")) {
            w.document = n.at("document").string();
            if (w.document->rfind("file://", 0) != 0) n.at("document").fail("must be a file URL (\"file:///...\")");
        }
        if (n.has("toolbarHeight")) w.toolbarHeight = n.at("toolbarHeight").number(0, 1000);
        if (n.has("contentColor")) w.contentColor = n.at("contentColor").colour();
        if (n.has("contentRole")) {
            w.contentRole = n.at("contentRole").string();
            static const std::set<std::string> roles{"AXScrollArea", "AXGroup",     "AXSplitGroup", "AXTabGroup",
                                                     "AXImage",      "AXTextArea",  "AXWebArea",    "AXList",
                                                     "AXTable",      "AXOutline",   "AXBrowser",    "AXUnknown"};
            if (!roles.count(w.contentRole)) n.at("contentRole").fail("not a content role this desktop knows");
        }
        // Content depth lies between 0 and kMaxContentDepth.
        if (n.has("contentDepth")) w.contentDepth = int(n.at("contentDepth").integer(0, kMaxContentDepth));
        if (n.has("minSize")) w.minSize = n.at("minSize").size();
        if (n.has("maxSize")) w.maxSize = n.at("maxSize").size();
        if (n.has("buttons")) {
            auto b = n.at("buttons");
            b.requireObject({"close", "minimize", "zoom", "fullScreen"});
            if (b.has("close")) w.closeButton = button(b.at("close"));
            if (b.has("minimize")) w.minimizeButton = button(b.at("minimize"));
            if (b.has("zoom")) w.zoomButton = button(b.at("zoom"));
            if (b.has("fullScreen")) w.fullScreenButton = button(b.at("fullScreen"));
        }
        if (n.has("faults")) {
            auto f = n.at("faults");
            f.requireObject({"refusesMinimizedAttribute", "minimizeButtonDoesNothing", "minimizeMenuItemDoesNothing",
                             "failingAttributes", "failingPartAttributes", "silentNotifications"});
            if (f.has("refusesMinimizedAttribute"))
                w.faults.refusesMinimizedAttribute = f.at("refusesMinimizedAttribute").boolean();
            if (f.has("minimizeButtonDoesNothing"))
                w.faults.minimizeButtonDoesNothing = f.at("minimizeButtonDoesNothing").boolean();
            if (f.has("minimizeMenuItemDoesNothing"))
                w.faults.minimizeMenuItemDoesNothing = f.at("minimizeMenuItemDoesNothing").boolean();
            if (f.has("failingAttributes")) w.faults.failingAttributes = failingAttributes(f.at("failingAttributes"));
            // Each part name from the fixed set maps to its own attribute-error map.
            if (f.has("failingPartAttributes")) {
                auto p = f.at("failingPartAttributes");
                static const std::set<std::string> parts{"titleText",  "toolbar",          "closeButton", "minimizeButton",
                                                         "zoomButton", "fullScreenButton", "content"};
                if (!p.value().is_object()) p.fail("must be an object of part names");
                for (auto& [part, v] : p.value().items()) {
                    if (!parts.count(part)) p.at(part).fail("unknown window part");
                    w.faults.failingPartAttributes[part] = failingAttributes(p.at(part));
                }
            }
            if (f.has("silentNotifications")) w.faults.silentNotifications = stringSet(f.at("silentNotifications"));
        }
        order = n.has("order") ? n.at("order").integer(-1000000, 1000000) : std::numeric_limits<std::int64_t>::max();
        return w;
    }

    void finish(const Node& root) {
        // Applications in file order; the Dock first when it was given.
        std::vector<std::tuple<std::int64_t, std::size_t, Window>> windows;
        std::map<std::size_t, std::string> finderPaths;  // window index -> folder
        std::size_t index = 0;
        for (auto& pending : apps_) {
            for (auto& pw : pending.windows) {
                Node n(*pw.value, pw.path);
                std::int64_t order = 0;
                // index counts windows across all applications in file order, and it is each
                // window's position in windows until the sort below.
                auto w = readWindow(n, pending.app.pid, order);
                if (n.has("finderPath")) finderPaths[index] = n.at("finderPath").string();
                // The focused window is stored as index + 1, a temporary marker that is nonzero
                // even for the first window; if an application marks several, the last wins.
                if (n.has("focused") && n.at("focused").boolean()) pending.app.focusedWindow = platform::WindowNumber(index + 1);
                windows.emplace_back(order, index++, std::move(w));
            }
        }
        // Numbers for the windows without one, in file order.
        platform::WindowNumber next = 1;
        // next starts at 1 and skips claimed numbers: with windows 1 and 3 numbered explicitly,
        // two unnumbered ones get 2 and 4.
        for (auto& [order, i, w] : windows) {
            if (w.number != platform::kNullWindow) continue;
            while (numbers_.count(next)) ++next;
            w.number = next;
            numbers_.insert(next);
        }
        // Runs before the sort, because windows[i] must still be the window with file index i.
        for (auto& [i, path] : finderPaths) d_.finderWindowPaths[std::int64_t(std::get<2>(windows[i]).number)] = path;
        // "focused" marked the window by its index + 1; make it a number.
        for (auto& pending : apps_) {
            if (!pending.app.focusedWindow) continue;
            // Also relies on the unsorted positions.
            auto i = std::size_t(*pending.app.focusedWindow - 1);
            pending.app.focusedWindow = std::get<2>(windows[i]).number;
        }
        // Stable sort on order alone, so equal orders, including every missing one, keep file
        // order: orders 5, missing, -1 come out as -1, 5, missing.
        std::stable_sort(windows.begin(), windows.end(),
                         [](auto& a, auto& b) { return std::get<0>(a) < std::get<0>(b); });
        // The Dock entry sits at the front of apps_, so when given it leads d_.applications.
        for (auto& pending : apps_) d_.applications.push_back(std::move(pending.app));
        for (auto& [order, i, w] : windows) d_.windows.push_back(std::move(w));
        if (activeSeen_ && pids_.count(*d_.activePid) == 0) root.fail("the active application is unknown");
    }

    static constexpr double kLaunchEpoch = 694224000;  // 2023-01-01

    // listed is false for the Dock and true for each application from the file.
    struct PendingApp {
        Application app;
        std::vector<PendingWindow> windows;
        bool listed;
    };

    DesktopDescription d_;
    std::vector<PendingApp> apps_;
    // Every pid claimed so far, from us, the Dock and the applications.
    std::set<pid_t> pids_;
    // Window numbers, both explicit and assigned.
    std::set<platform::WindowNumber> numbers_;
    // Windows counted across the whole file against kMaxWindows.
    std::size_t windowCount_ = 0;
    // Next candidate for an automatic pid.
    pid_t autoPid_ = 200;
    // Set once an application is marked active.
    bool activeSeen_ = false;
};

// Follows the parser through the document and stops it at a key given twice
// in one object (the parser would keep the last silently), throwing the
// Failure with the key's path.
class DuplicateKeys {
public:
    // Returning true keeps every parsed value, so the class only watches events. A container start
    // counts as an element of its parent before its own level is pushed.
    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                element();
                levels_.push_back(Level{true, {}, {}, 0});
                break;
            case json::parse_event_t::array_start:
                element();
                levels_.push_back(Level{false, {}, {}, 0});
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                if (!levels_.empty()) levels_.pop_back();
                break;
            case json::parse_event_t::key:
                // Keys are tracked per object level, so the same key may appear in sibling
                // objects.
                if (!levels_.empty() && parsed.is_string()) {
                    auto& level = levels_.back();
                    level.key = parsed.get<std::string>();
                    // In {"a":[{"b":1,"b":2}]} the second "b" fails at path "a[0].b".
                    if (!level.keys.insert(level.key).second) throw Failure{path(), "key given twice"};
                }
                break;
            case json::parse_event_t::value:
                element();
                break;
        }
        return true;
    }

private:
    struct Level {
        bool object;
        std::set<std::string, std::less<>> keys;
        std::string key;    // an object's current key
        std::size_t count;  // an array's elements so far
    };

    // Only arrays count their elements; object children are named by key instead.
    void element() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().count;
    }

    // The path of the current key, as Node gives paths.
    std::string path() const {
        std::string out;
        // For an array, the element being parsed is the last one counted, hence count - 1.
        for (const auto& level : levels_) {
            if (level.object)
                out += (out.empty() ? "" : ".") + level.key;
            else
                out += "[" + std::to_string(level.count == 0 ? 0 : level.count - 1) + "]";
        }
        return out;
    }

    std::vector<Level> levels_;
};

// Line and column (1-based) of a byte offset.
std::pair<int, int> lineAndColumn(std::string_view text, std::size_t offset) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The offset where nesting first goes deeper than the limit, if it does.
std::optional<std::size_t> tooDeep(std::string_view text, int limit) {
    // Scans the raw text outside strings and tracks backslash escapes, so \" does not end a
    // string. With limit 2, "[[[" returns 2, the offset of the third bracket.
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}')
            --depth;
    }
    return std::nullopt;
}

}  // namespace

DesktopLoadResult DesktopLoader::loadText(std::string_view text, std::string fileName) {
    DesktopLoadResult result;
    result.error.file = fileName;
    // The size check comes first, and its error has no position or path.
    if (text.size() > kMaxFileSize) {
        result.error.reason = "larger than " + std::to_string(kMaxFileSize) + " bytes";
        return result;
    }
    // Nesting is checked before parsing, so neither the parser nor the recursive plistValue meets
    // a deeper tree.
    if (auto at = tooDeep(text, kMaxDepth)) {
        auto [line, column] = lineAndColumn(text, *at);
        result.error.line = line;
        result.error.column = column;
        result.error.reason = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return result;
    }
    json root;
    try {
        DuplicateKeys duplicates;
        // std::ref passes the callback by reference, so one level stack persists across all
        // events.
        root = json::parse(text.begin(), text.end(), std::ref(duplicates));
    } catch (const Failure& f) {
        // A duplicate key yields a path but no line or column.
        result.error.path = f.path;
        result.error.reason = f.reason;
        return result;
    } catch (const json::parse_error& e) {
        // e.byte is 1-based, so the offending byte's offset is one less, clamped at 0.
        auto offset = e.byte > 0 ? e.byte - 1 : 0;
        auto [line, column] = lineAndColumn(text, offset);
        result.error.line = line;
        result.error.column = column;
        std::string what = e.what();
        // nlohmann's text: "[json.exception.parse_error.101] parse error at line 1, column 2: <reason>".
        auto colon = what.find(": ");
        result.error.reason = "syntax error: " + (colon == std::string::npos ? what : what.substr(colon + 2));
        return result;
    } catch (const json::exception& e) {
        // A number too large for a double, and the like: no position is known.
        std::string what = e.what();
        auto bracket = what.find("] ");
        result.error.reason = "syntax error: " + (bracket == std::string::npos ? what : what.substr(bracket + 2));
        return result;
    }
    // Reader failures carry a path; any other json exception keeps the library's own message with
    // no path.
    try {
        Reader reader;
        result.description = reader.read(root);
    } catch (const Failure& f) {
        result.error.path = f.path;
        result.error.reason = f.reason;
    } catch (const json::exception& e) {
        result.error.reason = e.what();
    }
    return result;
}

// Reads at most kMaxFileSize bytes; an oversized file is reported as too large, and any other read
// failure gives its error text. The bytes then go through loadText, whose own size check still
// applies.
DesktopLoadResult DesktopLoader::loadFile(const std::filesystem::path& path) {
    DesktopLoadResult result;
    result.error.file = path.string();
    const kit::RegularFile file = kit::readRegularFile(path, kMaxFileSize);
    if (file.status == kit::RegularFile::Status::tooLarge) {
        result.error.reason = "larger than " + std::to_string(kMaxFileSize) + " bytes";
        return result;
    }
    if (!file) {
        result.error.reason = "cannot be read: " + file.error;
        return result;
    }
    return loadText(file.bytes, path.string());
}

}  // namespace sim
