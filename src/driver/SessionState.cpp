// The commands on the settings (`defaults …`), on the dump (`dump`,
// `expect`), and snapshots, with the checks on where a snapshot may be written.

#include "driver/Session.h"

#include <ostream>

#include "driver/JsonText.h"
#include "driver/SessionShared.h"
#include "driver/ValuePath.h"
#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"

namespace driver {

namespace {

// The settings' version (see runDefaults).
constexpr const char* kVersionKey = "CurrentVersionNumber";

}  // namespace

platform::Result<std::filesystem::path> Session::snapshotPath(const std::string& file) const {
    using R = platform::Result<std::filesystem::path>;
    std::filesystem::path path(file);
    if (path.is_absolute()) return path;
    for (const auto& part : path)
        if (part == "..") return R::failure("snapshot: a relative name may not contain \"..\"");
    const std::filesystem::path folder =
        options_.snapshotsDirectory.empty() ? std::filesystem::path(".") : options_.snapshotsDirectory;
    if (!options_.snapshotsDirectory.empty()) path = options_.snapshotsDirectory / path;
    // A symbolic link inside the folder may not lead the file, or the
    // temporary file written first, out of it.
    std::error_code ec;
    const auto realFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return R::failure("snapshot: the folder " + folder.string() + " cannot be resolved: " + ec.message());
    auto inside = [&](std::filesystem::path p) {
        // From the current folder: a relative name none of whose folders
        // exists yet would stay relative when resolved, and so never compare
        // with the resolved folder.
        std::error_code aec;
        p = std::filesystem::absolute(p, aec);
        if (aec) return false;
        // The file's own name may be a link too, even to nothing yet.
        constexpr int kMaxLinks = 40;
        int links = 0;
        for (std::error_code pec; std::filesystem::is_symlink(std::filesystem::symlink_status(p, pec)); ++links) {
            if (links == kMaxLinks) return false;
            const auto target = std::filesystem::read_symlink(p, pec);
            if (pec) return false;
            p = target.is_absolute() ? target : p.parent_path() / target;
        }
        std::error_code pec;
        const auto real = std::filesystem::weakly_canonical(p, pec);
        if (pec) return false;
        const auto relative = real.lexically_relative(realFolder);
        return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    };
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (!inside(path) || !inside(temporary))
        return R::failure("snapshot: " + file + " leads out of " +
                          (options_.snapshotsDirectory.empty() ? "the current folder" : "the snapshots folder") +
                          " through a symbolic link");
    return path;
}

platform::Result<bool> Session::runDefaults(const DefaultsCommand& c) {
    auto& defaults = kit::UserDefaults::standard();
    switch (c.action) {
    case DefaultsCommand::Action::write:
    case DefaultsCommand::Action::remove: {
        kit::Value value;
        if (c.action == DefaultsCommand::Action::write) {
            auto converted = valueFromJson(c.value);
            if (!converted) return fail("defaults write: " + converted.error());
            value = std::move(*converted);
        }
        if (c.global) {
            desktop_->setGlobalDefault(c.key, std::move(value));
        } else {
            // Settings a script writes are the running version's: a domain
            // without a version gets it, so that launching does not take the
            // settings for an older version's and wipe them.
            if (c.action == DefaultsCommand::Action::write && c.key != kVersionKey && !defaults.object(kVersionKey))
                if (const auto* v = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString");
                    v && v->asString())
                    defaults.set(kVersionKey, *v->asString());
            std::string error;
            if (!defaults.set(c.key, std::move(value), &error)) return fail("defaults write: " + error);
        }
        settle();
        return true;
    }
    case DefaultsCommand::Action::read: {
        std::optional<kit::Value> value;
        if (c.global) {
            if (auto domain = defaults.persistentDomain(kit::UserDefaults::globalDomainName))
                if (auto it = domain->find(c.key); it != domain->end()) value = it->second;
        } else {
            value = defaults.object(c.key);
        }
        out_ << (value ? formatJsonText(jsonFromValue(*value)) : std::string("(not set)")) << '\n';
        return true;
    }
    }
    return true;
}

platform::Result<bool> Session::runDump(const DumpCommand& c) {
    auto state = dump();
    auto found = findValue(state, c.path);
    if (!found) return fail("dump: " + found.error());
    out_ << formatReadable(**found) << '\n';
    return true;
}

platform::Result<bool> Session::runExpect(const ExpectCommand& c) {
    auto state = dump();
    auto found = findValue(state, c.path);
    const std::string op = c.equal ? " == " : " != ";
    const std::string head = "expect " + formatPath(c.path) + op + formatJsonText(c.value) + " failed: ";
    if (!found) return fail(head + "found nothing (" + found.error() + ")");
    const nlohmann::json value(**found);
    if ((value == c.value) == c.equal) return true;
    return fail(head + "wanted " + (c.equal ? "" : "anything but ") + formatJsonText(c.value) + ", found " +
                formatJsonText(value));
}

platform::Result<bool> Session::runSnapshot(const SnapshotCommand& c) {
    auto path = snapshotPath(c.file);
    if (!path) return fail(path.error());
    std::error_code ec;
    if (path->has_parent_path()) std::filesystem::create_directories(path->parent_path(), ec);
    std::string error;
    if (!sim::Renderer(*desktop_).writeSnapshot(*path, c.screen, &error))
        return fail("snapshot " + path->string() + ": " + (error.empty() ? "cannot be written" : error));
    return true;
}

}  // namespace driver
