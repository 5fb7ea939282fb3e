#include "driver/ScriptRunner.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "driver/CommandLexer.h"
#include "driver/CommandParser.h"
#include "driver/Session.h"

namespace driver {

namespace {

enum class LineRead { line, end, tooLong };

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads one line of at most `limit` bytes (without its "\n" or "\r\n"); an
// overlong line is skipped to its end.
LineRead readLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    bool any = false, tooLong = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        if (line.size() >= limit)
            tooLong = true;
        else
            line.push_back(static_cast<char>(c));
    }
    if (!any) return LineRead::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? LineRead::tooLong : LineRead::line;
}

}  // namespace

ScriptRunner::ScriptRunner(Session& session, std::ostream& out, std::ostream& err)
    : session_(session), out_(out), err_(err) {}

platform::Result<bool> ScriptRunner::runLine(std::string_view line) {
    auto parsed = CommandParser::parse(line);
    if (!parsed) return parsed.error().empty() ? platform::Result<bool>::failure("bad line")
                                               : platform::Result<bool>::failure(parsed.error());
    if (!*parsed) return true;
    const Command& command = **parsed;
    if (showCommands_ && !std::holds_alternative<EchoCommand>(command)) out_ << "> " << formatCommand(command) << '\n';
    auto ran = session_.run(command);
    out_.flush();
    return ran;
}

int ScriptRunner::runStream(std::istream& in, const std::string& name) {
    std::string line;
    for (std::size_t number = 1;; ++number) {
        auto read = readLine(in, line, kMaxLineLength);
        if (read == LineRead::end) break;
        if (read == LineRead::tooLong) {
            err_ << name << ':' << number << ": line too long (more than " << kMaxLineLength << " bytes)\n";
            return 1;
        }
        // A byte-order mark that an editor put before the first line.
        if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
        auto ran = runLine(line);
        if (!ran) {
            err_ << name << ':' << number << ": " << ran.error() << '\n';
            return 1;
        }
        if (session_.quitRequested()) break;
    }
    if (in.bad()) {
        err_ << name << ": read error\n";
        return 1;
    }
    return 0;
}

int ScriptRunner::runText(std::string_view text, const std::string& name) {
    std::istringstream in{std::string(text)};
    return runStream(in, name);
}

}  // namespace driver
