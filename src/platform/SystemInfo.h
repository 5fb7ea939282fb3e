#pragma once
// Facts about the machine for diagnostics: hardware identifiers, kernel
// values, the user's locale, and the output of system tools.
//
// Threads: main thread. runTool() blocks until the tool has closed its output.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Value.h"
#include "platform/Result.h"

namespace platform {

// One primary Ethernet interface of the hardware registry.
struct EthernetInterface {
    // The raw "IOMACAddress" property of the interface's parent entry;
    // absent when the property is missing or is no data.
    std::optional<kit::Data> macAddress;
};

// What a tool wrote and how it ended.
struct ToolOutput {
    std::string standardOutput;  // the bytes as written (not checked for UTF-8)
    int exitStatus = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // The machine's platform UUID ("IOPlatformUUID"); absent when unknown.
    virtual std::optional<std::string> platformUUID() = 0;
    // The primary Ethernet interfaces in the registry's order; empty when none
    // matched; absent when the registry query itself failed.
    virtual std::optional<std::vector<EthernetInterface>> primaryEthernetInterfaces() = 0;

    // A kernel value by name ("machdep.cpu.brand_string", "kern.osversion",
    // "kern.ostype", "kern.osrelease", "hw.machine", "hw.cpu64bit_capable").
    // Fails with a readable reason when the name does not exist, the value has
    // another type or size, or a text is not valid UTF-8.
    virtual Result<std::string> sysctlString(std::string_view name) = 0;
    virtual Result<std::int32_t> sysctlInt32(std::string_view name) = 0;

    // The collator identifier of the user's current locale ("en_US"); absent
    // when the locale has none.
    virtual std::optional<std::string> localeCollatorIdentifier() = 0;

    // Runs a tool at an absolute path with arguments (passed as they are,
    // never through a shell), standard output to a pipe, standard error not
    // redirected; fails when it cannot be started.
    virtual Result<ToolOutput> runTool(const std::string& path, const std::vector<std::string>& arguments) = 0;
};

}  // namespace platform
