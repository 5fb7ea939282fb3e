#include "platform/StderrLogSink.h"

#include <fmt/format.h>

namespace platform {

namespace {

// Escapes C0 control characters and DEL (newlines, carriage returns, terminal
// escape sequences) so that the written text stays on one line.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\x{:02X}", c);
            } else {
                out += ch;
            }
        }
    }
}

}  // namespace

std::string StderrLogSink::formatLine(const LogEntry& entry) {
    std::string line;
    appendEscaped(line, formatLogDate(entry.date));
    line += ' ';
    appendEscaped(line, entry.subsystem);
    line += ' ';
    appendEscaped(line, entry.category);
    line += ' ';
    line += logLevelName(entry.level);
    line += ' ';
    appendEscaped(line, renderLogMessage(entry));
    line += '\n';
    return line;
}

void StderrLogSink::write(const LogEntry& entry) noexcept {
    try {
        const std::string line = formatLine(entry);
        // One call per line: stdio locks the stream, so lines from several
        // threads never interleave.
        std::fwrite(line.data(), 1, line.size(), out_);
        std::fflush(out_);
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace platform
