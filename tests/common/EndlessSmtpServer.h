#pragma once
// A mail server whose greeting never ends (tests/common/endless_smtp_server.py
// under /usr/bin/python3, plain text on 127.0.0.1): "220-" lines without
// end, one line of 10 MB, a long refusal that is not all UTF-8, or "220-" and
// then one byte every second. The server prints "READY <port>" when it
// listens; the fixture waits for that line and ends the server when it goes.

#include <string>

#include "common/ServerProcess.h"

namespace tuckaway::test {

class EndlessSmtpServer {
public:
    enum class Mode { greeting, line, refuse, trickle };

    explicit EndlessSmtpServer(Mode mode)
        : process_({"/usr/bin/python3", std::string(TK_SOURCE_DIR) + "/tests/common/endless_smtp_server.py",
                    modeName(mode)}) {}

    bool ready() const { return process_.ready(); }
    int port() const { return process_.port(); }

private:
    static const char* modeName(Mode mode) {
        switch (mode) {
        case Mode::line: return "line";
        case Mode::refuse: return "refuse";
        case Mode::trickle: return "trickle";
        case Mode::greeting: break;
        }
        return "greeting";
    }

    ServerProcess process_;
};

}  // namespace tuckaway::test
