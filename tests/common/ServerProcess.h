#pragma once
// A test server run as a process of its own (a Python script under
// /usr/bin/python3): it prints "READY <port>" once it listens, and ends when
// its standard input closes or it is told to end. The object waits for that
// line (no sleeps) and ends the server when it goes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tuckaway::test {

class ServerProcess {
public:
    ServerProcess() = default;
    // Runs `args` (the program first); ready() once the READY line came.
    explicit ServerProcess(std::vector<std::string> args) {
        int out[2];
        int in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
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
    ~ServerProcess() { end(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ServerProcess& operator=(ServerProcess&& other) noexcept {
        end();
        pid_ = std::exchange(other.pid_, -1);
        stdinFd_ = std::exchange(other.stdinFd_, -1);
        port_ = std::exchange(other.port_, 0);
        return *this;
    }

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }

private:
    void end() {
        if (pid_ <= 0) return;
        ::close(stdinFd_);
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

}  // namespace tuckaway::test
