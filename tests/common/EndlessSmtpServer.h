#pragma once
// A mail server whose greeting never ends (tests/common/endless_smtp_server.py
// under /usr/bin/python3, plain text on 127.0.0.1): "220-" lines without
// end, one line of 10 MB, or a long refusal that is not all UTF-8. The server prints "READY <port>" when it
// listens; the fixture waits for that line and ends the server when it goes.

#include <string>

#include "common/ServerProcess.h"

namespace tuckaway::test {

class EndlessSmtpServer {
public:
    enum class Mode { greeting, line, refuse };

    explicit EndlessSmtpServer(Mode mode)
        : process_({"/usr/bin/python3", std::string(TK_SOURCE_DIR) + "/tests/common/endless_smtp_server.py",
                    mode == Mode::line ? "line" : mode == Mode::refuse ? "refuse" : "greeting"}) {}

    bool ready() const { return process_.ready(); }
    int port() const { return process_.port(); }

private:
    ServerProcess process_;
};

}  // namespace tuckaway::test
