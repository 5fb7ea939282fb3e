#include "driver/Repl.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include <readline/history.h>
#include <readline/readline.h>

#include "driver/CommandLexer.h"
#include "driver/ScriptRunner.h"
#include "driver/Session.h"

namespace driver {

Repl::Repl(Session& session, ScriptRunner& runner, std::ostream& err, std::filesystem::path historyFile)
    : session_(session), runner_(runner), err_(err), historyFile_(std::move(historyFile)) {}

int Repl::run() {
    rl_readline_name = "tuckaway";
    using_history();
    stifle_history(kHistoryLines);
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
    std::fputs("Tuckaway's simulated desktop. Type help for the commands, quit to leave.\n", stdout);

    std::string last;
    // While one of our windows waits modally, the next lines work it.
    runner_.setInteractiveSource([this]() -> std::optional<std::string> {
        char* raw = readline("tuckaway (modal window)> ");
        if (!raw) return std::nullopt;
        std::string line(raw);
        std::free(raw);
        if (line.size() > kMaxLineLength) {
            err_ << "error: line too long\n";
            return std::string();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        return line;
    });
    while (!session_.quitRequested()) {
        char* raw = readline("tuckaway> ");
        if (!raw) {
            std::fputs("\n", stdout);
            break;
        }
        std::string line(raw);
        std::free(raw);
        if (line.size() > kMaxLineLength) {
            err_ << "error: line too long\n";
            continue;
        }
        if (line.find_first_not_of(" \t") != std::string::npos && line != last) {
            add_history(line.c_str());
            last = line;
        }
        auto ran = runner_.runLine(line);
        if (!ran) err_ << "error: " << ran.error() << '\n';
        err_.flush();
    }
    runner_.setInteractiveSource({});
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
    clear_history();
    return 0;
}

}  // namespace driver
