#pragma once
// A server that takes connections and never answers: a socket listening on
// a free port of 127.0.0.1 whose connections the kernel completes and keeps
// in its queue, unread. A client waits on it until its own time-out or until
// it gives up. Closed when the object goes, with the connections it took.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("the silent server could not listen");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int fd : taken_) ::close(fd);
        ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // Waits (at most `limitSeconds`) for a client's connection and takes it
    // from the queue, still never answering: the client is then surely
    // waiting on the server. False when none came.
    bool takeConnection(int limitSeconds = 30) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, limitSeconds * 1000) != 1) return false;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        taken_.push_back(fd);
        return true;
    }

    // Writes `text` to every connection it took (a greeting, say), then is
    // silent again.
    void say(const std::string& text) {
        for (int fd : taken_)
            if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
                throw std::runtime_error("the silent server could not say its line");
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> taken_;
};

}  // namespace testsupport
