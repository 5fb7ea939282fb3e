#pragma once
// Runs command-language text through a Session, line by line: scripts
// (--script, standard input), the embedded tour, and single lines from the
// REPL. A script stops at the first line that cannot be parsed or whose
// command fails, reporting "NAME:LINE: reason" on the error stream.

#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace driver {

class Session;

class ScriptRunner {
public:
    ScriptRunner(Session& session, std::ostream& out, std::ostream& err);

    // Prints each command (not comments, blank lines or echo) before running
    // it, as "> command" (the tour does, so a person can follow it).
    void setShowCommands(bool show) { showCommands_ = show; }

    // Runs every line of a stream until its end, a failure or `quit`.
    // Answers the exit status: 0 when every line ran, 1 otherwise.
    int runStream(std::istream& in, const std::string& name);
    int runText(std::string_view text, const std::string& name);

    // Parses and runs one line (blank lines and comments do nothing).
    platform::Result<bool> runLine(std::string_view line);

private:
    Session& session_;
    std::ostream& out_;
    std::ostream& err_;
    bool showCommands_ = false;
};

}  // namespace driver
