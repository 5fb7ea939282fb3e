#pragma once
// Runs command-language text through a Session, line by line: scripts
// (--script, standard input), the embedded tour, and single lines from the
// REPL. A script stops at the first line that cannot be parsed or whose
// command fails, reporting "NAME:LINE: reason" on the error stream.
//
// While one of our windows runs modally with no answer queued (the
// crash-report form during `launch`), the lines after the running one are
// the person working that window: they run inside the modal run, one by one,
// until the window has its answer; then the line that showed it finishes
// and the script goes on after the last line the window took. `launch` and
// `quit` cannot run there; the end of the script, or such a line, leaves the
// window unanswered (a script error, never a hang).

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace driver {

class Session;

class ScriptRunner {
public:
    ScriptRunner(Session& session, std::ostream& out, std::ostream& err);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Prints each command (not comments, blank lines or echo) before running
    // it, as "> command" (the tour does, so a person can follow it).
    void setShowCommands(bool show) { showCommands_ = show; }

    // Checks the window invariants (Session::checkWindows) after every
    // command that ran and left the desktop settled (its notices delivered),
    // but those that only look (dump, expect, echo, help, snapshot);
    // a broken one fails that line as a failed `expect` would
    // ("NAME:LINE: check windows failed: INVARIANT: ...").
    void setCheckWindows(bool check) { checkWindows_ = check; }

    // Runs every line of a stream until its end, a failure or `quit`.
    // Answers the exit status: 0 when every line ran, 1 otherwise.
    int runStream(std::istream& in, const std::string& name);
    int runText(std::string_view text, const std::string& name);

    // Parses and runs one line (blank lines and comments do nothing).
    platform::Result<bool> runLine(std::string_view line);

    // Where the REPL's next line comes from while a modal window waits
    // (nothing: no more lines).
    using LineSource = std::function<std::optional<std::string>()>;
    void setInteractiveSource(LineSource source) { interactive_ = std::move(source); }

private:
    // The person's next act at a modal window: runs the next line.
    bool runNextLineInModalRun();
    // Reports a failure of a line that ran inside a modal run, once.
    bool reportModalFailure();

    Session& session_;
    std::ostream& out_;
    std::ostream& err_;
    bool showCommands_ = false;
    bool checkWindows_ = false;
    // The stream being run and its line count (runStream), or the REPL.
    std::istream* stream_ = nullptr;
    std::string streamName_;
    std::size_t lineNumber_ = 0;
    LineSource interactive_;
    std::optional<std::string> modalFailure_;
};

}  // namespace driver
