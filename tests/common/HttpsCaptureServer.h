#pragma once
// A local HTTPS server for tests (tests/common/https_capture_server.py run
// by /usr/bin/python3): it makes its CA and certificate with openssl in a
// temporary folder, listens on a free port of 127.0.0.1 and keeps every POST
// it receives. Ready once it has printed its "READY" line; killed when the
// object goes.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

class HttpsCaptureServer {
public:
    // `status`: what the server answers to every request.
    explicit HttpsCaptureServer(int status = 200) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tk-https-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string script = std::filesystem::absolute("tests/common/https_capture_server.py").string();
        const std::string statusText = std::to_string(status);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl("/usr/bin/python3", "python3", script.c_str(), folder_.c_str(), "--status", statusText.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        FILE* out = ::fdopen(fds[0], "r");
        char line[4096] = {};
        const bool got = out && std::fgets(line, sizeof line, out);
        if (out) std::fclose(out);
        std::istringstream words(got ? line : "");
        std::string ready;
        words >> ready >> port_ >> caFile_;
        if (ready != "READY") throw std::runtime_error("the HTTPS test server did not start");
    }
    ~HttpsCaptureServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    HttpsCaptureServer(const HttpsCaptureServer&) = delete;
    HttpsCaptureServer& operator=(const HttpsCaptureServer&) = delete;

    std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
    const std::string& caFile() const { return caFile_; }
    int port() const { return port_; }

    // The requests received so far, oldest first: {"path", "headers", "body",
    // "parts": [{"name", "filename", "contentType", "data"}]}.
    std::vector<nlohmann::json> requests() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder_ / "requests"))
            if (e.path().extension() == ".json") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<nlohmann::json> out;
        for (const auto& f : files) out.push_back(nlohmann::json::parse(std::ifstream(f)));
        return out;
    }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string caFile_;
};

}  // namespace testsupport
