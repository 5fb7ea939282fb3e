#pragma once
// The interactive form of the program: reads commands on a terminal with
// line editing and history (GNU readline), runs each through the session and
// keeps going after a bad line or a failed command. `quit`, `exit` or the end
// of input (Control-D) ends it.

#include <filesystem>
#include <iosfwd>

namespace driver {

class ScriptRunner;
class Session;

class Repl {
public:
    // History is read from and written to `historyFile` (none when empty).
    Repl(Session& session, ScriptRunner& runner, std::ostream& err, std::filesystem::path historyFile);

    // Runs until quit or the end of input; answers the exit status (0).
    int run();

    // Most lines kept in the history file.
    static constexpr int kHistoryLines = 1000;

private:
    Session& session_;
    ScriptRunner& runner_;
    std::ostream& err_;
    std::filesystem::path historyFile_;
};

}  // namespace driver
