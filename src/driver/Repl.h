#pragma once
// The interactive form of the program: reads commands on a terminal with
// line editing and history (GNU readline), runs each through the session and
// keeps going after a bad line or a failed command. `quit`, `exit` or the end
// of input (Control-D) ends it.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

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
    // The largest history file read.
    static constexpr std::size_t kHistoryFileMaxBytes = 1u << 20;

    // The history kept in `file`, its last kHistoryLines lines. Only a
    // regular file is read, without waiting: a link, a pipe or a device
    // there is named on `err` and nothing is read; a missing file is an
    // empty history.
    static std::vector<std::string> readHistory(const std::filesystem::path& file, std::ostream& err);
    // Keeps the newest lines in `file`, as many as readHistory takes back
    // whole (at most kHistoryLines lines and kHistoryFileMaxBytes bytes; a
    // line it would skip is left out), as a file of ours alone (mode 0600):
    // written whole beside it, flushed and renamed into place, never through
    // a link. A failure is named on `err` and leaves the earlier file as it
    // was.
    static bool writeHistory(const std::filesystem::path& file, const std::vector<std::string>& lines, std::ostream& err);

private:
    Session& session_;
    ScriptRunner& runner_;
    std::ostream& err_;
    std::filesystem::path historyFile_;
};

}  // namespace driver
