#pragma once
// The program's one HTTPS client (libcurl), for every request that leaves
// the machine over HTTP: the update feed and its downloads, the privacy
// page, usage events and crash-report uploads.
//
// Every request is held to the same rules:
// - only https addresses; the server's certificate chain and host name are
//   always verified, against the system's authorities or the PEM file of
//   authorities the request names;
// - a connection time-out of 15 s (or what is left of the whole time-out
//   when less) and the request's time-out for the whole request, its
//   redirects included: a server that trickles its answer, or redirects
//   slowly from hop to hop, holds a transfer no longer than that ("The
//   server was too slow: ...");
// - an answer's body of more than `maxBytes` is an error;
// - a GET follows up to five redirects, each to an https address only (and,
//   when asked, only on the first host); a POST follows none (a 3xx answer is
//   an error);
// - an answer outside 2xx is an error;
// - a server that answered and then stopped sending is told from one that
//   could not be reached ("The server stopped sending: ...").
// A failure is an error with a short text for people, never an empty success.
//
// Synchronous: the calling thread waits. Any thread; each call uses its own
// handle. libcurl (and with it the TLS library) is set up once, on the main
// thread as the program starts. A transfer can be followed and aborted from
// its own thread (`received`) and ended at once from any other through the
// request's HttpsCancellation; the program's end (kit/ProgramEnd.h) ends
// every transfer under way through it (one without a cancellation of its
// own gets one).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Ends the transfers of the requests that carry it: one under way ends at
// once (its connections are shut down) with an error, and one started
// afterwards ends before it connects. Any thread.
class HttpsCancellation {
public:
    void cancel();
    bool isCancelled() const;

    // The transfer's own bookkeeping of its open connections.
    int openSocket(int domain, int type, int protocol);
    void closeSocket(int fd);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<int> sockets_;
};

struct HttpsRequest {
    std::string url;
    // Extra header lines ("Name: value"). Their values are never logged.
    std::vector<std::string> headers;
    // A PEM file of certificate authorities to trust instead of the
    // system's; empty for the system's.
    std::filesystem::path caFile;
    // The whole request's time-out, redirects included (at least 1 s).
    long timeoutSeconds = 60;
    // When positive: a transfer that receives nothing for this long ends
    // (for long downloads, whose whole time-out is generous).
    long stallSeconds = 0;
    // The most an answer's body may hold.
    std::uint64_t maxBytes = 8u << 20;
    // Follow redirects only to the host of the first address.
    bool sameHostOnly = false;
    // Called on the transferring thread after each piece of the body has
    // been taken, with the bytes of the body taken so far (a redirect starts
    // again from 0). Answering false aborts the transfer.
    std::function<bool(std::uint64_t received)> received;
    // When set, another thread may end the transfer (error "The transfer was
    // cancelled.").
    std::shared_ptr<HttpsCancellation> cancellation;
};

struct HttpsResponse {
    bool ok = false;
    long status = 0;     // the HTTP status, 0 when no answer came
    std::string body;    // the answer's body (not for a GET into a file)
    std::string error;   // when !ok: what went wrong, for people
    bool certificateRejected = false;
    bool cancelled = false;  // ended by the cancellation or by `received`
    // The server answered but its answer ended before it was whole: it
    // closed the connection early, sent nothing for `stallSeconds`, or had
    // not finished when the whole time-out passed.
    bool interrupted = false;
    // The whole time-out passed before the request was done.
    bool timedOut = false;
    explicit operator bool() const { return ok; }
};

struct MultipartPart {
    std::string name;      // the form field
    std::string fileName;  // empty: a plain field
    std::string contentType;
    std::string data;
};

HttpsResponse httpsGet(const HttpsRequest& request);
// GETs into `file`, a regular file the caller made (truncated; a link or
// anything else at the path is refused, never written through); on failure
// the caller removes it.
HttpsResponse httpsGetToFile(const HttpsRequest& request, const std::filesystem::path& file);
HttpsResponse httpsPost(const HttpsRequest& request, std::string_view body, const std::string& contentType);
HttpsResponse httpsPostMultipart(const HttpsRequest& request, const std::vector<MultipartPart>& parts);

// Tests: called on the transferring thread as each transfer begins, before
// anything else (empty: nothing). Set it while no transfer runs.
void setHttpsTransferBeginHook(std::function<void()> hook);

// The host of an address ("" when it cannot be parsed).
std::string hostOfURL(const std::string& url);
// `url` with `key=value` query items appended (both escaped).
std::string appendQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace platform
