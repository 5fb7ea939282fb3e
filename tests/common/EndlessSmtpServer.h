#pragma once
// A mail server whose greeting never ends (tests/common/endless_smtp_server.py
// under /usr/bin/python3, plain text on 127.0.0.1): "220-" lines without
// end, one line of 10 MB, or a long refusal that is not all UTF-8. The server prints "READY <port>" when it
// listens; the fixture waits for that line and ends the server when it goes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tuckaway::test {

class EndlessSmtpServer {
public:
    enum class Mode { greeting, line, refuse };

    explicit EndlessSmtpServer(Mode mode) {
        int out[2];
        int in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) return;
        std::string script = std::string(TK_SOURCE_DIR) + "/tests/common/endless_smtp_server.py";
        std::string python = "/usr/bin/python3";
        std::string how = mode == Mode::line ? "line" : mode == Mode::refuse ? "refuse" : "greeting";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            char* argv[] = {python.data(), script.data(), how.data(), nullptr};
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdinFd_ = in[1];
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (line.rfind("READY ", 0) == 0) port_ = std::atoi(line.c_str() + 6);
    }
    ~EndlessSmtpServer() {
        if (pid_ <= 0) return;
        ::close(stdinFd_);
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    EndlessSmtpServer(const EndlessSmtpServer&) = delete;
    EndlessSmtpServer& operator=(const EndlessSmtpServer&) = delete;

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

}  // namespace tuckaway::test
