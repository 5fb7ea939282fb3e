#pragma once
// A real SMTP server for tests: tests/support/smtp_server.py (aiosmtpd) run
// by /usr/bin/python3 on loopback with implicit TLS. The certificates are
// made by openssl in a temporary folder: a CA, a leaf for "localhost"
// signed by it, a leaf for another host name, and a second CA that signed
// nothing we use. The server prints "READY <port>" when it listens; the
// fixture waits for that line (no sleeps) and kills the server at the end.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ServerProcess.h"

namespace tuckaway::test {

class SmtpTestServer {
public:
    struct Options {
        bool wrongHostCertificate = false;
        bool dropConnections = false;
        bool startTls = false;  // plain text first, STARTTLS required
        bool holdData = false;  // takes a message's data and never answers it
    };

    static constexpr const char* kUser = "feedback@tuckaway.test";
    static constexpr const char* kPassword = "s3cret-Pa55";

    SmtpTestServer() : SmtpTestServer(Options{}) {}
    explicit SmtpTestServer(Options options) {
        char pattern[] = "/tmp/tk-smtp-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) return;
        dir_ = made;
        makeCertificates();
        start(options);
    }
    ~SmtpTestServer() {
        process_ = {};
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    bool ready() const { return process_.ready(); }
    int port() const { return process_.port(); }
    std::string caFile() const { return dir_ + "/ca.pem"; }
    std::string otherCaFile() const { return dir_ + "/other-ca.pem"; }
    const std::string& dir() const { return dir_; }
    std::string outDir() const { return dir_ + "/out"; }

    // The events the server saw ("connect", "ehlo", "auth-ok", …).
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::ifstream in(outDir() + "/events.log");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The summary of the N-th message received (1-based); null when none.
    nlohmann::json message(int n = 1) const {
        std::ifstream in(outDir() + "/msg-" + std::to_string(n) + ".json");
        if (!in) return nullptr;
        return nlohmann::json::parse(in, nullptr, false);
    }
    std::string rawMessage(int n = 1) const {
        std::ifstream in(outDir() + "/msg-" + std::to_string(n) + ".eml", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    bool run(const std::string& command) const { return std::system(("cd " + dir_ + " && " + command + " >/dev/null 2>&1").c_str()) == 0; }

    void makeCertificates() {
        std::ofstream(dir_ + "/leaf.ext") << "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n"
                                             "basicConstraints=CA:FALSE\n";
        std::ofstream(dir_ + "/wrong.ext") << "subjectAltName=DNS:other.example\nextendedKeyUsage=serverAuth\n"
                                              "basicConstraints=CA:FALSE\n";
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
        ok_ = run("openssl req -x509 " + ec + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Tuckaway Test CA'" + ca) &&
              run("openssl req -x509 " + ec + " -keyout other-ca.key -out other-ca.pem -days 2 -subj '/CN=Other CA'" + ca) &&
              run("openssl req " + ec + " -keyout leaf.key -out leaf.csr -subj /CN=localhost") &&
              run("openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 2 "
                  "-extfile leaf.ext") &&
              run("openssl req " + ec + " -keyout wrong.key -out wrong.csr -subj /CN=other.example") &&
              run("openssl x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out wrong.pem -days 2 "
                  "-extfile wrong.ext");
        std::filesystem::create_directories(outDir());
    }

    void start(const Options& options) {
        if (!ok_) return;
        const std::string script = std::string(TK_SOURCE_DIR) + "/tests/support/smtp_server.py";
        const std::string leaf = options.wrongHostCertificate ? "wrong" : "leaf";
        std::vector<std::string> args = {"/usr/bin/python3", script, dir_ + "/" + leaf + ".pem", dir_ + "/" + leaf + ".key",
                                         outDir(), kUser, kPassword};
        if (options.dropConnections) args.push_back("--drop");
        if (options.startTls) args.push_back("--starttls");
        if (options.holdData) args.push_back("--hold-data");
        process_ = ServerProcess(std::move(args));
    }

    std::string dir_;
    bool ok_ = false;
    ServerProcess process_;
};

}  // namespace tuckaway::test
