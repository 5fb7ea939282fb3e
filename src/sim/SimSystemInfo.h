#pragma once
// Facts about the simulated machine, from the desktop's description: the
// platform UUID, the MAC addresses of the primary interfaces, sysctl values,
// the locale's collator, and canned outputs of system tools (nothing is
// started: a tool without a canned output cannot be started).

#include <memory>

#include "platform/SystemInfo.h"

namespace sim {

class Desktop;

class SimSystemInfo final : public platform::SystemInfo {
public:
    explicit SimSystemInfo(std::shared_ptr<Desktop> desktop);

    std::optional<std::string> platformUUID() override;
    std::optional<std::vector<platform::EthernetInterface>> primaryEthernetInterfaces() override;
    platform::Result<std::string> sysctlString(std::string_view name) override;
    platform::Result<std::int32_t> sysctlInt32(std::string_view name) override;
    std::optional<std::string> localeCollatorIdentifier() override;
    // The canned output for "path arg1 arg2 ..." or else for "path".
    platform::Result<platform::ToolOutput> runTool(const std::string& path,
                                                   const std::vector<std::string>& arguments) override;

    // "aa:bb:cc:dd:ee:ff" -> six bytes; absent when malformed.
    static std::optional<kit::Data> parseMacAddress(std::string_view text);

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
