#include "support/SystemInformation.h"

#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t systemInformationSequence(std::string_view s, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(at);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) n = 2;
    else if (c == 0xe0) n = 3, low = 0xa0;
    else if (c >= 0xe1 && c <= 0xec) n = 3;
    else if (c == 0xed) n = 3, high = 0x9f;
    else if (c >= 0xee && c <= 0xef) n = 3;
    else if (c == 0xf0) n = 4, low = 0x90;
    else if (c >= 0xf1 && c <= 0xf3) n = 4;
    else if (c == 0xf4) n = 4, high = 0x8f;
    else return 0;
    if (at + n > s.size()) return 0;
    if (b(at + 1) < low || b(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(at + i) < 0x80 || b(at + i) > 0xbf) return 0;
    return n;
}

std::string systemInformationTool(platform::SystemInfo& info, const char* path, std::vector<std::string> arguments) {
    auto output = info.runTool(path, arguments);
    if (!output) return {};
    return utf8Repaired(output->standardOutput);
}

}  // namespace

std::string utf8Repaired(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = systemInformationSequence(bytes, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string removeSerialNumberLines(std::string_view report) {
    std::string out;
    out.reserve(report.size());
    std::size_t start = 0;
    while (start < report.size()) {
        const auto newline = report.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? report.size() : newline + 1;
        const auto line = report.substr(start, end - start);
        if (line.find("Serial Number") == std::string_view::npos) out.append(line);
        start = end;
    }
    return out;
}

std::string csrutilStatus(platform::SystemInfo& info) { return systemInformationTool(info, kCsrutilPath, {"status"}); }

std::string systemProfilerReport(platform::SystemInfo& info) {
    return removeSerialNumberLines(
        systemInformationTool(info, kSystemProfilerPath, {"SPHardwareDataType", "SPDisplaysDataType"}));
}

std::string systemInfo(platform::SystemInfo& info, const platform::OperatingSystemVersion& version) {
    auto brand = info.sysctlString("machdep.cpu.brand_string");
    auto osVersion = brand ? info.sysctlString("kern.osversion") : platform::Result<std::string>::failure(brand.error());
    auto osType = osVersion ? info.sysctlString("kern.ostype") : platform::Result<std::string>::failure(osVersion.error());
    auto osRelease = osType ? info.sysctlString("kern.osrelease") : platform::Result<std::string>::failure(osType.error());
    auto machine = osRelease ? info.sysctlString("hw.machine") : platform::Result<std::string>::failure(osRelease.error());
    auto cpu64 = machine ? info.sysctlInt32("hw.cpu64bit_capable") : platform::Result<std::int32_t>::failure(machine.error());
    if (!cpu64) {
        TKLOG_AT(LogCategory::application, LogType::error, "systemInfo()", "Sysctl failed: " + cpu64.error());
        return {};
    }
    std::string text;
    text += "System Version = " + version.toString() + " (" + *osVersion + ")\n";
    text += "Kernel Version = " + *osType + " " + *osRelease + "\n";
    text += "Architecture = " + *machine + "\n";
    text += std::string("64 Bit CPU = ") + (*cpu64 == 1 ? "Yes" : "No") + "\n";
    text += "Language = " + info.localeCollatorIdentifier().value_or("") + "\n";
    text += csrutilStatus(info);
    text += "Processor = " + *brand + "\n\n";
    text += systemProfilerReport(info);
    return text;
}

std::string systemInfo() {
    auto p = platformPtr();
    if (!p || !p->systemInfo || !p->system) return {};
    return systemInfo(*p->systemInfo, p->system->operatingSystemVersion());
}

}  // namespace tuckaway
