/*
 * Builds the plain-text system report from kernel values read through platform::SystemInfo, the
 * locale and the output of two command-line tools run through the same service. The kernel reads
 * are chained, so the first failure is carried forward and no later value is read. Only when all
 * six reads succeed is the text assembled, and the tools run only after that point. Tool output is
 * UTF-8-repaired, and the hardware report goes through a line filter that drops serial-number
 * lines.
 */
#include "support/SystemInformation.h"

#include "kit/Utf8Text.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

// Gives an empty string when the tool cannot be run; only the run's standard output is kept.
std::string systemInformationTool(platform::SystemInfo& info, const char* path, std::vector<std::string> arguments) {
    auto output = info.runTool(path, arguments);
    if (!output) return {};
    return kit::utf8Repaired(output->standardOutput);
}

}  // namespace

std::string removeSerialNumberLines(std::string_view report) {
    std::string out;
    out.reserve(report.size());
    std::size_t start = 0;
    while (start < report.size()) {
        const auto newline = report.find('\n', start);
        // Each line keeps its line feed, and a last line without one ends at the report's end. For
        // example "a\nSerial Number: x" yields "a\n".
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
    // Each read runs only if the previous one succeeded; otherwise the earlier error is copied
    // forward, so cpu64 ends up holding the first failure of the chain.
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
    // The status tool's output is appended exactly as received, with whatever line ending it
    // writes.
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
