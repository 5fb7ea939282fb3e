/*
 * Turns a parsed CrashReport into readable text: a header of the report's fields, then one line
 * per frame named through elfutils' libdwfl. symbolizeCrashReport works out each mapped file's
 * load base from the mappings and reports those files to a libdwfl session. It warns when the
 * executable on disk carries a build id other than the report's. It then looks each frame up in
 * its module for a symbol, an offset and a source line. A frame outside every reported module gets
 * only the path of the mapping that holds it.
 */
#include "platform/CrashSymbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <memory>

#include <fmt/format.h>

namespace platform {

namespace {

// __cxa_demangle returns a malloc'd string, which unique_ptr frees with std::free. A name that is
// not a mangled C++ name (nonzero status) comes back unchanged.
std::string crashSymbolizerDemangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// Formats the time as UTC; a time that gmtime_r cannot convert is printed as the raw seconds.
std::string crashSymbolizerTime(long long seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return std::to_string(seconds);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// Ends the libdwfl session on every return path.
struct CrashSymbolizerDwfl {
    Dwfl* dwfl = nullptr;
    ~CrashSymbolizerDwfl() {
        if (dwfl) dwfl_end(dwfl);
    }
};

}  // namespace

std::string symbolizeCrashReport(const CrashReport& report) {
    std::string out;
    out += fmt::format("Crash: {} (signal {}, code {})\n", report.signalName.empty() ? "signal" : report.signalName,
                       report.signal, report.code);
    out += fmt::format("Faulting address: 0x{:x}\n", report.address);
    out += fmt::format("Process: {}\n", report.pid);
    out += fmt::format("Thread: {}{}\n", report.thread, report.threadName.empty() ? "" : " \"" + report.threadName + "\"");
    out += fmt::format("Time: {}\n", crashSymbolizerTime(report.time));
    out += fmt::format("Executable: {}\n", report.executable);
    out += fmt::format("Build ID: {}\n", report.buildId.empty() ? "(none)" : report.buildId);
    if (report.truncated) out += "The report was cut short.\n";

    // Each file's load address: the start of its mapping at file offset 0.
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_build_id_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = dwfl_offline_section_address,
        .debuginfo_path = nullptr,
    };
    CrashSymbolizerDwfl session;
    session.dwfl = dwfl_begin(&callbacks);
    std::map<std::string, std::uint64_t> bases;
    for (const auto& m : report.mappings) {
        // The lowest mapping of a file gives its load base.
        const std::uint64_t base = m.start >= m.offset ? m.start - m.offset : 0;
        auto [it, added] = bases.try_emplace(m.path, base);
        if (!added && base < it->second) it->second = base;
    }
    bool buildMismatch = false;
    // When dwfl_begin failed, no module is reported and every frame falls back to the mapping
    // path.
    if (session.dwfl) {
        dwfl_report_begin(session.dwfl);
        for (const auto& [path, base] : bases) {
            // The report is outside input: open regular files only (never a
            // device or a pipe that could block).
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            // With no descriptor (-1), libdwfl opens the file by its path and places it at the
            // computed base.
            Dwfl_Module* module = dwfl_report_elf(session.dwfl, path.c_str(), path.c_str(), -1, base, false);
            // Build ids are compared only for the module whose path equals the report's
            // executable, and only when the report carries an id.
            if (!module || path != report.executable || report.buildId.empty()) continue;
            const unsigned char* bits = nullptr;
            GElf_Addr vaddr = 0;
            const int length = dwfl_module_build_id(module, &bits, &vaddr);
            std::string id;
            // The id bytes become two lower-case hex digits each, the form the report stores.
            for (int i = 0; i < length; ++i) id += fmt::format("{:02x}", bits[i]);
            // A length of zero or less means the file has no id, and then no warning is given.
            if (length > 0 && id != report.buildId) buildMismatch = true;
        }
        dwfl_report_end(session.dwfl, nullptr, nullptr);
    }
    if (buildMismatch) out += "The executable has changed since the crash: the names below may be wrong.\n";

    out += "Frames:\n";
    for (std::size_t i = 0; i < report.frames.size(); ++i) {
        const std::uint64_t ip = report.frames[i];
        // A return address points after the call: look up the call itself.
        const std::uint64_t lookup = i == 0 || ip == 0 ? ip : ip - 1;
        std::string where;
        std::string file;
        Dwfl_Module* module = session.dwfl ? dwfl_addrmodule(session.dwfl, lookup) : nullptr;
        if (module) {
            GElf_Off offset = 0;
            GElf_Sym symbol{};
            const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
            // The offset is printed relative to the real ip, so the 1 taken off is added back. For
            // example, ip 0x1005 looked up as 0x1004 at symbol+0x4 prints +0x5.
            if (name) where = fmt::format(" {}+0x{:x}", crashSymbolizerDemangle(name), offset + (lookup != ip ? 1 : 0));
            if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
                int lineNumber = 0;
                if (const char* source = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr))
                    where += fmt::format(" ({}:{})", source, lineNumber);
            }
            const char* moduleName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (moduleName) file = moduleName;
        } else {
            // Without a module, the last mapping that contains ip gives the file name.
            for (const auto& m : report.mappings)
                if (ip >= m.start && ip < m.end) file = m.path;
        }
        // The index is left-aligned in three columns, e.g. "#0   0x401000 main+0x10 (a.cpp:12) in
        // /bin/x".
        out += fmt::format("#{:<3} 0x{:x}{}{}\n", i, ip, where, file.empty() ? "" : " in " + file);
    }
    return out;
}

}  // namespace platform
