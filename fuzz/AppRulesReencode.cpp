// A settings file's bytes through the re-encoding of the stored "appRules"
// (on the embedded simulated desktop, whose applications resolve): every
// entry written is a dictionary, never more entries than were stored, and
// re-encoding what was written changes nothing more.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "app/SettingsLifeCycle.h"
#include "kit/PropertyList.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {
// The desktop publishes its settings into a home of its own, never the
// user's, removed when the process ends.
struct Desktop {
    Desktop() {
        std::string made = (std::filesystem::temp_directory_path() / "fuzz-apprules-XXXXXX").string();
        if (!mkdtemp(made.data())) std::abort();
        home = made;
        kit::UserDefaults::configureStandard(made, "com.tuckaway.Tuckaway");
        desktop = sim::Desktop::create(sim::defaultDesktop());
        platform = sim::makePlatform(desktop);
        tuckaway::setPlatform(platform);
    }
    ~Desktop() {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::filesystem::path home;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Desktop desktop;
    std::string error;
    auto settings = kit::parseSettingsDictionary(std::span<const std::uint8_t>(data, size), &error);
    if (!settings) return 0;
    auto it = settings->find("appRules");
    const kit::Value* stored = it == settings->end() ? nullptr : &it->second;
    for (bool dropStickies : {false, true}) {
        auto once = tuckaway::reencodedAppRules(stored, dropStickies);
        const auto* list = stored ? stored->asArray() : nullptr;
        if (once.size() > (list ? list->size() : 0)) std::abort();
        for (const auto& entry : once)
            if (!entry.asDictionary()) std::abort();
        const kit::Value onceValue(once);
        if (tuckaway::reencodedAppRules(&onceValue, dropStickies) != once) std::abort();
    }
    return 0;
}
