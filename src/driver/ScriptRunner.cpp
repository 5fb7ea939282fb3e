/*
 * Runs command-language lines through the Session, from a stream or one at a time from the REPL.
 * The constructor registers runNextLineInModalRun as the Session's modal person handler, and the
 * destructor removes it. While a modal window waits, the Session calls back into it. It reads
 * further lines from the same stream and advances the same line counter that runStream uses, or
 * takes them from the REPL's line source. A failure inside that nested run is stored in
 * modalFailure_. runStream reports it with that line's location, and in the REPL runLine answers
 * it as its own failure.
 */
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
    // Reads byte by byte. Past `limit` it goes on consuming up to "\n", so the next read begins at
    // the next line even after an overlong one.
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        if (line.size() >= limit)
            tooLong = true;
        else
            line.push_back(static_cast<char>(c));
    }
    // `any` separates the end of input from an empty line. A lone "\n" answers an empty line, and
    // a last line without "\n" still counts.
    if (!any) return LineRead::end;
    // The "\r" of "\r\n" is removed after reading, so a "\r\n" file reads like a "\n" file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? LineRead::tooLong : LineRead::line;
}

// Whether the window check follows the command: not after one that only
// looks (it changes nothing a check could judge), nor after `check windows`.
bool checkedAfter(const Command& command) { return !onlyLooks(command); }

}  // namespace

ScriptRunner::ScriptRunner(Session& session, std::ostream& out, std::ostream& err)
    : session_(session), out_(out), err_(err) {
    // The Session's modal responder calls back here when a modal window waits with no queued
    // answer.
    session_.setModalPersonHandler([this] { return runNextLineInModalRun(); });
}

// Clears the handler so the Session can no longer call into a destroyed runner.
ScriptRunner::~ScriptRunner() { session_.setModalPersonHandler({}); }

bool ScriptRunner::runNextLineInModalRun() {
    // Once a failure is recorded, every later ask answers false, leaving the window unanswered
    // until the failure is reported.
    if (modalFailure_) return false;
    std::string line;
    std::string where;
    while (true) {
        // A running stream comes first. The REPL's source is used only outside runStream, and then
        // `where` stays empty because REPL lines have no location.
        if (stream_) {
            const auto read = readLine(*stream_, line, kMaxLineLength);
            if (read == LineRead::end) return false;
            // Shares runStream's counter. After the window is answered, the script reports later
            // lines by their real numbers.
            ++lineNumber_;
            where = streamName_ + ':' + std::to_string(lineNumber_) + ": ";
            if (read == LineRead::tooLong) {
                modalFailure_ = where + "line too long (more than " + std::to_string(kMaxLineLength) + " bytes)";
                return false;
            }
        } else if (interactive_) {
            auto next = interactive_();
            if (!next) return false;
            line = std::move(*next);
        } else {
            return false;
        }
        auto parsed = CommandParser::parse(line);
        if (!parsed) {
            modalFailure_ = where + (parsed.error().empty() ? std::string("bad line") : parsed.error());
            return false;
        }
        // A blank or comment line is not an act at the window, so the loop reads on.
        if (!*parsed) continue;  // blank or a comment
        const Command& command = **parsed;
        // Nested `launch` and `quit` are refused: the window would otherwise be left waiting
        // inside a launch or a quit.
        if (std::holds_alternative<LaunchCommand>(command) || std::holds_alternative<QuitCommand>(command)) {
            modalFailure_ = where + "`" + formatCommand(command) +
                            "` cannot run while one of our windows waits modally for its answer";
            return false;
        }
        if (showCommands_ && !std::holds_alternative<EchoCommand>(command)) out_ << "> " << formatCommand(command) << '\n';
        auto ran = session_.run(command);
        out_.flush();
        // With `true`, a desktop whose notices are still on their way passes the check instead of
        // failing it.
        if (ran && checkWindows_ && checkedAfter(command)) ran = session_.checkWindows(true);
        if (!ran) {
            modalFailure_ = where + ran.error();
            return false;
        }
        // One act is done. If the window still has no answer, the responder asks again.
        return true;
    }
}

bool ScriptRunner::reportModalFailure() {
    if (!modalFailure_) return false;
    err_ << *modalFailure_ << '\n';
    modalFailure_.reset();
    return true;
}

platform::Result<bool> ScriptRunner::runLine(std::string_view line) {
    auto parsed = CommandParser::parse(line);
    // An empty parse error still gives a message, "bad line".
    if (!parsed) return parsed.error().empty() ? platform::Result<bool>::failure("bad line")
                                               : platform::Result<bool>::failure(parsed.error());
    if (!*parsed) return true;
    const Command& command = **parsed;
    if (showCommands_ && !std::holds_alternative<EchoCommand>(command)) out_ << "> " << formatCommand(command) << '\n';
    auto ran = session_.run(command);
    out_.flush();
    // Judged only when the command itself succeeded, so a command's own failure is not hidden by a
    // check's.
    if (ran && checkWindows_ && checkedAfter(command)) ran = session_.checkWindows(true);
    // Outside a stream (the REPL), a line that failed inside a modal run
    // is this line's failure.
    if (!stream_ && modalFailure_) {
        auto failure = std::move(*modalFailure_);
        modalFailure_.reset();
        return platform::Result<bool>::failure(failure);
    }
    return ran;
}

// Blank and comment lines succeed; a failed line or a modal failure stops the stream with status
// 1.
int ScriptRunner::runStream(std::istream& in, const std::string& name) {
    std::string line;
    // Lines taken by a modal run are counted too.
    struct Current {
        ScriptRunner& runner;
        std::istream* stream;
        std::string name;
        std::size_t number;
        ~Current() {
            runner.stream_ = stream;
            runner.streamName_ = std::move(name);
            runner.lineNumber_ = number;
        }
    } current{*this, stream_, streamName_, lineNumber_};
    stream_ = &in;
    streamName_ = name;
    lineNumber_ = 0;
    while (true) {
        auto read = readLine(in, line, kMaxLineLength);
        if (read == LineRead::end) break;
        // The number is taken before runLine, because a modal run inside it moves lineNumber_ on
        // to the lines it took.
        const std::size_t number = ++lineNumber_;
        if (read == LineRead::tooLong) {
            err_ << name << ':' << number << ": line too long (more than " << kMaxLineLength << " bytes)\n";
            return 1;
        }
        // A byte-order mark that an editor put before the first line.
        if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
        auto ran = runLine(line);
        // A line that failed inside a modal run stopped the script there.
        if (reportModalFailure()) return 1;
        if (!ran) {
            err_ << name << ':' << number << ": " << ran.error() << '\n';
            return 1;
        }
        if (session_.quitRequested()) break;
    }
    // Tells a read failure apart from the plain end of input; either ends the loop above.
    if (in.bad()) {
        err_ << name << ": read error\n";
        return 1;
    }
    return 0;
}

int ScriptRunner::runText(std::string_view text, const std::string& name) {
    // The text is copied into a string stream, so `text` need not outlive the stream.
    std::istringstream in{std::string(text)};
    return runStream(in, name);
}

}  // namespace driver
