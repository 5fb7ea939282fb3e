/*
 * Parses the text the crash handler writes back into a CrashReport, line by line. readCrashReport
 * checks the header, then sends each line by its first word to that field's check:
 * crashReportNextWord splits the words, the number helpers demand that the whole text is one
 * number, and crashReportMapping reads one /proc/self/maps line. A report starts marked truncated
 * and only an "end" line clears the mark. A line after "end", an unknown key, a value out of
 * range, or too many frames or mappings fails the whole report with its line number.
 */
#include "platform/CrashReport.h"

#include <charconv>
#include <fmt/format.h>

namespace platform {

namespace {

// For base 16 the text must carry a "0x" prefix and at least one digit after it, because
// from_chars does not accept the prefix itself. from_chars must use up every character, so "0x10 "
// fails, and a value past 64 bits fails as an overflow.
bool crashReportUnsigned(std::string_view text, std::uint64_t& out, int base) {
    if (base == 16) {
        if (text.size() < 3 || text.substr(0, 2) != "0x") return false;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The only thing accepted besides the digits is a leading minus sign; the range checks are left to
// each caller.
bool crashReportSigned(std::string_view text, long long& out) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Rejects C0 control bytes and DEL only; bytes from 0x80 up pass, so a UTF-8 path stays intact.
bool crashReportPrintable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Gives the text up to the first space and leaves `rest` after it, with any further spaces
// dropped. For example, "thread 42 main" gives "thread", and rest becomes "42 main". With no
// space, the whole text is the word and rest becomes empty.
std::string_view crashReportNextWord(std::string_view& rest) {
    const auto space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return word;
}

// "start-end perms offset dev inode path"; only executable mappings with a
// path are kept (true with `keep` false for the others).
bool crashReportMapping(std::string_view line, CrashMapping& out, bool& keep) {
    std::string_view rest = line;
    const auto range = crashReportNextWord(rest);
    const auto perms = crashReportNextWord(rest);
    const auto offset = crashReportNextWord(rest);
    const auto device = crashReportNextWord(rest);
    const auto inode = crashReportNextWord(rest);
    const auto dash = range.find('-');
    if (dash == std::string_view::npos || perms.size() != 4 || device.empty() || inode.empty()) return false;
    // The address and offset fields of /proc/self/maps are bare hexadecimal, so "0x" is put in
    // front for crashReportUnsigned. For example, "7f00-7f80" gives start 0x7f00 and end 0x7f80.
    if (!crashReportUnsigned("0x" + std::string(range.substr(0, dash)), out.start, 16) ||
        !crashReportUnsigned("0x" + std::string(range.substr(dash + 1)), out.end, 16) ||
        !crashReportUnsigned("0x" + std::string(offset), out.offset, 16) || out.end < out.start)
        return false;
    // Whatever is left after the inode, inner spaces included, is the path; for an anonymous
    // mapping it is empty.
    out.path = std::string(rest);
    // The third letter of perms (as in "r-xp") marks execute. Names such as "[vdso]" do not start
    // with '/', so they are parsed but not kept.
    keep = perms[2] == 'x' && !out.path.empty() && out.path.front() == '/';
    return true;
}

}  // namespace

std::string CrashReport::summary() const {
    // With no name in the report, the signal number stands in, e.g. "signal 11 at 0x10".
    return fmt::format("{} at 0x{:x}", signalName.empty() ? "signal " + std::to_string(signal) : signalName, address);
}

Result<CrashReport> readCrashReport(std::string_view text) {
    using R = Result<CrashReport>;
    // The size is checked before any parsing, so the work done on outside input stays bounded.
    if (text.size() > kCrashReportMaxBytes) return R::failure("the crash report is larger than 2 MB");
    CrashReport report;
    // Only an "end" line clears this, so a report that stops early keeps the mark.
    report.truncated = true;
    std::size_t lineNumber = 0;
    bool sawSignal = false;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) break;  // a last line without its end: cut short
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++lineNumber;
        auto fail = [&](const std::string& why) { return R::failure(fmt::format("crash report line {}: {}", lineNumber, why)); };
        if (lineNumber == 1) {
            // The header must match exactly; any other version text fails the report.
            if (line != "Tuckaway crash report 1") return fail("not a crash report of a known version");
            continue;
        }
        // Once "end" has cleared the mark, any further line, even an empty one, fails the report.
        if (!report.truncated) return fail("text after the end");
        if (line == "end") {
            report.truncated = false;
            continue;
        }
        std::string_view rest = line;
        const auto key = crashReportNextWord(rest);
        if (key == "map") {
            // The kernel's text: a long path may hold spaces, but no control characters.
            if (!crashReportPrintable(rest)) return fail("a mapping with control characters");
            CrashMapping mapping;
            bool keep = false;
            if (!crashReportMapping(rest, mapping, keep)) return fail("a malformed mapping");
            if (keep) {
                // The cap is checked before the push, so at most kCrashReportMaxMappings are kept.
                // Mappings that are not kept do not count toward it.
                if (report.mappings.size() == kCrashReportMaxMappings) return fail("too many mappings");
                report.mappings.push_back(std::move(mapping));
            }
            continue;
        }
        // Each other field's value (the text after its key) is screened for control characters
        // before its own check.
        if (!crashReportPrintable(rest)) return fail("control characters in the value of \"" + std::string(key) + "\"");
        // A repeated key is not rejected: the later line overwrites the earlier value, while
        // frames and mappings add up.
        if (key == "signal") {
            long long number = 0;
            const auto word = crashReportNextWord(rest);
            // Only 1 to 64 is accepted as a signal number.
            if (!crashReportSigned(word, number) || number <= 0 || number > 64) return fail("a bad signal number");
            report.signal = int(number);
            // The name is whatever follows the number, cut to 16 characters; it may be empty.
            report.signalName = std::string(rest.substr(0, 16));
            sawSignal = true;
        } else if (key == "code") {
            long long number = 0;
            // The range 0 to 0xffff matches the handler's masking of si_code.
            if (!crashReportSigned(rest, number) || number < 0 || number > 0xffff) return fail("a bad signal code");
            report.code = int(number);
        } else if (key == "address") {
            if (!crashReportUnsigned(rest, report.address, 16)) return fail("a bad address");
        } else if (key == "pid") {
            if (!crashReportSigned(rest, report.pid) || report.pid < 0) return fail("a bad process id");
        } else if (key == "thread") {
            const auto word = crashReportNextWord(rest);
            if (!crashReportSigned(word, report.thread) || report.thread < 0) return fail("a bad thread id");
            // The thread name is the text after the id, cut to 64 characters.
            report.threadName = std::string(rest.substr(0, 64));
        } else if (key == "time") {
            if (!crashReportSigned(rest, report.time)) return fail("a bad time");
        } else if (key == "build-id") {
            // The build id may be empty; otherwise it must be lower-case hexadecimal of at most
            // 128 characters, as the handler writes it.
            if (rest.size() > 128 || rest.find_first_not_of("0123456789abcdef") != std::string_view::npos)
                return fail("a bad build id");
            report.buildId = std::string(rest);
        } else if (key == "executable") {
            if (rest.size() > 4096) return fail("an executable path that is too long");
            report.executable = std::string(rest);
        } else if (key == "frame") {
            std::uint64_t ip = 0;
            if (!crashReportUnsigned(rest, ip, 16)) return fail("a bad frame address");
            // The frame count is capped before adding, keeping at most kCrashReportMaxFrames
            // frames.
            if (report.frames.size() == kCrashReportMaxFrames) return fail("too many frames");
            report.frames.push_back(ip);
        } else {
            // The key is cut to 32 characters in the message, so long outside text does not flood
            // it.
            return fail("an unknown field \"" + std::string(key.substr(0, 32)) + "\"");
        }
    }
    // Text with no complete line at all, including text that has no newline, ends here.
    if (lineNumber == 0) return R::failure("the crash report is empty");
    // A signal line is the one field required; the others keep their zero or empty defaults.
    if (!sawSignal) return R::failure("the crash report names no signal");
    return report;
}

}  // namespace platform
