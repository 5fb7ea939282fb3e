/*
 * Runs the interactive loop on GNU readline. History is loaded from the history file before the
 * first prompt and written back after the loop ends. While the loop runs, the runner is given a
 * line source so that lines typed during a modal run also come from readline, under their own
 * prompt. Each typed line goes to ScriptRunner::runLine, and a failure is printed without ending
 * the loop, which stops on quit or end of input.
 */
#include "driver/Repl.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include <readline/history.h>
#include <readline/readline.h>

#include "driver/CommandLexer.h"
#include "kit/PrivateFiles.h"
#include "kit/RegularFile.h"
#include "driver/ScriptRunner.h"
#include "driver/Session.h"

namespace driver {

Repl::Repl(Session& session, ScriptRunner& runner, std::ostream& err, std::filesystem::path historyFile)
    : session_(session), runner_(runner), err_(err), historyFile_(std::move(historyFile)) {}

std::vector<std::string> Repl::readHistory(const std::filesystem::path& file, std::ostream& err) {
    std::vector<std::string> lines;
    // The size bound and the refusal of links keep the read from ever growing past
    // kHistoryFileMaxBytes or following a link elsewhere.
    const kit::RegularFile read = kit::readRegularFile(file, kHistoryFileMaxBytes, kit::LinkAtPath::refuse);
    if (!read) {
        // A missing file is the first run's normal case, so only other failures are named.
        if (read.status != kit::RegularFile::Status::missing)
            err << "tuckaway: the history " << file.string() << " is not read: " << read.error << '\n';
        return lines;
    }
    std::istringstream in(read.bytes);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.size() <= kMaxLineLength) lines.push_back(std::move(line));
    // Keeps the newest kHistoryLines; for example, 1200 read lines lose their first 200.
    if (lines.size() > std::size_t(kHistoryLines)) lines.erase(lines.begin(), lines.end() - kHistoryLines);
    return lines;
}

bool Repl::writeHistory(const std::filesystem::path& file, const std::vector<std::string>& lines, std::ostream& err) {
    // The newest lines that the reader takes back, as many as fit within
    // both of its bounds: what is written here is always read whole.
    std::vector<const std::string*> kept;
    std::size_t bytes = 0;
    // Walks from newest to oldest, so when a bound is reached it is the oldest lines that go.
    for (auto line = lines.rbegin(); line != lines.rend() && kept.size() < std::size_t(kHistoryLines); ++line) {
        if (line->empty() || line->size() > kMaxLineLength || line->find('\n') != std::string::npos) continue;
        // Each line costs its bytes plus its "\n". It stops at the first line that no longer fits
        // rather than skipping it, so the kept lines are the newest run of lines that fit.
        if (bytes + line->size() + 1 > kHistoryFileMaxBytes) break;
        bytes += line->size() + 1;
        kept.push_back(&*line);
    }
    std::string text;
    text.reserve(bytes);
    // `kept` holds newest first, so it is walked backwards to write oldest first, the order
    // readHistory and add_history expect.
    for (auto line = kept.rbegin(); line != kept.rend(); ++line) text += **line + "\n";
    std::error_code ec;
    if (kit::writePrivateFile(file, text, ec)) return true;
    err << "tuckaway: the history " << file.string() << " is not kept: " << ec.message() << '\n';
    return false;
}

int Repl::run() {
    rl_readline_name = "tuckaway";
    using_history();
    // Caps the in-memory history at the same count the file keeps.
    stifle_history(kHistoryLines);
    if (!historyFile_.empty())
        for (const auto& line : readHistory(historyFile_, err_)) add_history(line.c_str());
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
            // An overlong line becomes an empty line rather than the end of the source, so the
            // modal window goes on waiting for the next line.
            return std::string();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        return line;
    });
    while (!session_.quitRequested()) {
        char* raw = readline("tuckaway> ");
        if (!raw) {
            // At Control-D readline returns null without a newline. This one keeps the shell's
            // next prompt off the same line.
            std::fputs("\n", stdout);
            break;
        }
        std::string line(raw);
        std::free(raw);
        if (line.size() > kMaxLineLength) {
            err_ << "error: line too long\n";
            continue;
        }
        // Blank lines and a repeat of the line just before are kept out of the history.
        if (line.find_first_not_of(" \t") != std::string::npos && line != last) {
            add_history(line.c_str());
            last = line;
        }
        auto ran = runner_.runLine(line);
        // A failed command is only reported: the REPL goes on.
        if (!ran) err_ << "error: " << ran.error() << '\n';
        err_.flush();
    }
    runner_.setInteractiveSource({});
    if (!historyFile_.empty()) {
        std::vector<std::string> lines;
        // history_list() may be null when nothing was added; otherwise the array ends at a null
        // entry.
        if (HIST_ENTRY** entries = history_list())
            for (int i = 0; entries[i]; ++i) lines.push_back(entries[i]->line);
        writeHistory(historyFile_, lines, err_);
    }
    clear_history();
    // The status stays 0 even when the history could not be written.
    return 0;
}

}  // namespace driver
