/*
 * Builds a certificate authority and three server certificates once per object, then runs a Python
 * HTTPS server process that serves files() with the chosen certificate. The constructor makes the
 * temporary root and the certificates. start() stops any running server, spawns the script with
 * the folder, certificate and key, and reads one line from its standard output as the port. stop()
 * and the destructor end the process with SIGTERM and reap it. port() and url() only carry a real
 * port once start() has succeeded.
 */
#pragma once
// A real HTTPS server for tests: a certificate authority and server
// certificates made with openssl in a temporary folder, and Python's
// standard-library server (tests/common/https_test_server.py) serving the
// folder `files()` on 127.0.0.1. Readiness is the port line the server
// prints; the server is terminated when the object goes.
//
//   testsupport::HttpsTestServer server;          // authority + certificates
//   server.start(HttpsTestServer::Certificate::valid);
//   writeFile(server.files() / "feed.xml", ...);
//   fetch(server.url("/feed.xml"), caFile = server.authorityFile());
//
// The certificates: `valid` names localhost and 127.0.0.1; `expired` the
// same, valid only on 2020-01-01; `wrongHost` names only wrong.example.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Passed to posix_spawn, so the server inherits this process's environment.
extern char** environ;

namespace testsupport {

class HttpsTestServer {
public:
    // Chooses the certificate and key that start() hands the server: valid and expired share
    // leaf.key, while wrongHost has its own key.
    enum class Certificate { valid, expired, wrongHost };

    // mkdtemp rewrites the XXXXXX in place, so pattern holds the created folder's name afterwards.
    // The certificates are made here, once, so every later start() reuses them.
    HttpsTestServer() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-https-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(files());
        makeCertificates();
    }
    // stop() comes first so the server is gone before remove_all deletes the folder it serves; the
    // error_code keeps a failed removal from throwing out of the destructor.
    ~HttpsTestServer() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // Any running server is stopped first, so calling start() again switches the certificate;
    // port_ then takes the new server's port.
    void start(Certificate certificate = Certificate::valid) {
        stop();
        const char* leaf = certificate == Certificate::valid     ? "leaf.pem"
                           : certificate == Certificate::expired ? "expired.pem"
                                                                 : "wronghost.pem";
        // The expired certificate was signed from leaf.csr, so it pairs with leaf.key like the
        // valid one.
        const std::string key = (root_ / (certificate == Certificate::wrongHost ? "wronghost.key" : "leaf.key")).string();
        // The script path is built from the current working directory, so it only resolves when
        // the tests run from the folder that holds tests/.
        const std::string script = (std::filesystem::current_path() / "tests/common/https_test_server.py").string();
        const std::string folder = files().string();
        const std::string cert = (root_ / leaf).string();
        // The child's standard output goes into this pipe. The child closes both original ends
        // after dup2, and the parent closes the write end, so the read below sees end-of-file if
        // the server exits without printing.
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        const std::string python = "/usr/bin/python3";
        std::vector<char*> argv{const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                                const_cast<char*>(folder.c_str()), const_cast<char*>(cert.c_str()),
                                const_cast<char*>(key.c_str()), nullptr};
        // posix_spawn returns an error number rather than setting errno; pid_ only names a child
        // when rc is 0.
        const int rc = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            pid_ = -1;
            throw std::runtime_error("the test server could not be started");
        }
        // Reads byte by byte up to the first newline or end-of-file, blocking until the server
        // prints its port or exits.
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        // atoi gives 0 for text that does not begin with digits, such as an error message, so both
        // that and an empty line stop the child and throw with the line it printed.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            stop();
            throw std::runtime_error("the test server did not start: \"" + line + "\"");
        }
    }

    // A pid_ of zero or less means no server, so repeated calls do nothing; waitpid reaps the
    // child so no zombie remains.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // The folder the server serves.
    std::filesystem::path files() const { return root_ / "files"; }
    // The CA certificate that signed all three server certificates; a client given it as its trust
    // anchor can verify the server.
    std::filesystem::path authorityFile() const { return root_ / "ca.pem"; }
    int port() const { return port_; }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(port_) + path;
    }
    // The paths requested so far (with their queries), in order.
    std::vector<std::string> requests() const {
        // Reads requests.log in the served folder on every call; if the file does not exist yet,
        // the stream fails and the list is empty.
        std::vector<std::string> lines;
        std::ifstream in(files() / "requests.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Writes a file into the served folder in binary mode, replacing any file of that name; the
    // temporary stream flushes and closes at the end of the statement.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(files() / name, std::ios::binary) << bytes;
    }

private:
    // Runs the command in a shell inside root_, so openssl's output files land in the temporary
    // folder; its output is discarded and any non-zero status throws with the command text.
    void run(const std::string& command) const {
        const std::string full = "cd '" + root_.string() + "' && " + command + " >/dev/null 2>&1";
        if (std::system(full.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
    }
    // The order matters: the CA must exist before either signing step, and the ca command at the
    // end reuses leaf.csr and leaf.ext. -CAcreateserial creates the serial file on first use, and
    // the second signing reuses it.
    void makeCertificates() const {
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        run("openssl req -x509 " + ec + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Tuckaway Test CA'");
        std::ofstream(root_ / "leaf.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::ofstream(root_ / "wronghost.ext") << "subjectAltName=DNS:wrong.example\n";
        run("openssl req " + ec + " -keyout leaf.key -out leaf.csr -subj '/CN=localhost'");
        run("openssl req " + ec + " -keyout wronghost.key -out wronghost.csr -subj '/CN=wrong.example'");
        run("openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile leaf.ext -out leaf.pem");
        run("openssl x509 -req -in wronghost.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile wronghost.ext "
            "-out wronghost.pem");
        // An expired certificate needs the ca command for its fixed dates.
        std::ofstream(root_ / "ca.cnf") << "[ ca ]\ndefault_ca = tk\n[ tk ]\ndatabase = index.txt\nnew_certs_dir = .\n"
                                           "serial = serial\ndefault_md = sha256\npolicy = pol\n[ pol ]\n"
                                           "commonName = supplied\n";
        // The ca command needs an existing, empty index database and a serial file; opening the
        // stream creates the empty file.
        std::ofstream(root_ / "index.txt");
        std::ofstream(root_ / "serial") << "01\n";
        run("openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in leaf.csr -out expired.pem "
            "-startdate 20200101000000Z -enddate 20200102000000Z -extfile leaf.ext -notext");
    }

    // The temporary folder holding keys, certificates and files(); removed by the destructor.
    std::filesystem::path root_;
    // -1 while no server runs, so stop() can tell there is nothing to end.
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
