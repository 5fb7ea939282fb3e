/*
 * A small HTTPS client over libcurl. Each public entry point sets up a sink (a string or an open
 * file) and, for a POST, a body. It then calls httpsTransfer, which runs the request one hop at a
 * time and follows redirects itself under one shared deadline, checking the scheme and, if asked,
 * the host on every hop. HttpsCancellation records every socket curl opens, so that cancel() from
 * another thread can shut them down, while the write and progress callbacks poll it to abort.
 * Failures become flags on HttpsResponse plus a readable message.
 */
#include "platform/HttpsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/ProgramEnd.h"
#include "kit/RegularFile.h"

namespace platform {

// Sets the flag and shuts down every socket recorded so far under one lock, so openSocket cannot
// slip a new socket in between.
void HttpsCancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Shut down, not closed: the descriptors stay the transfer's until it
    // closes them, and its waits end at once.
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}

bool HttpsCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// The lock covers the check, the socket() call and the recording, so a socket opened concurrently
// with cancel() is either refused here or recorded before cancel() walks the list. After cancel()
// this answers -1, which makes curl's connect fail.
int HttpsCancellation::openSocket(int domain, int type, int protocol) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return -1;
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) sockets_.push_back(fd);
    return fd;
}

// The descriptor is closed while the lock is still held, so cancel() never shuts down a number the
// system has already reused for another file.
void HttpsCancellation::closeSocket(int fd) {
    std::lock_guard lock(mutex_);
    sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), fd), sockets_.end());
    ::close(fd);
}

namespace {

// Adapter for curl's open-socket callback; CURL_SOCKET_BAD tells curl the socket could not be
// made.
curl_socket_t httpsOpenSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
    const int fd = static_cast<HttpsCancellation*>(user)->openSocket(address->family, address->socktype,
                                                                      address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Adapter for curl's close-socket callback; 0 reports success to curl.
int httpsCloseSocket(void* user, curl_socket_t fd) {
    static_cast<HttpsCancellation*>(user)->closeSocket(fd);
    return 0;
}

// Caps the connect phase; each hop uses the smaller of this and what is left of the whole
// deadline.
constexpr long kHttpsConnectTimeoutSeconds = 15;
// The largest file of certificate authorities read (the system's whole
// bundle is a few hundred kilobytes).
constexpr std::size_t kHttpsMaxCaFileBytes = 4u << 20;
// The hop loop runs hops 0 through 5, so the first request plus five redirects are allowed; a
// sixth redirect ends with "Too many redirects."
constexpr int kHttpsMaxRedirects = 5;

// The library's global set-up (and with it the TLS library's) runs once, on
// the main thread, as the program starts: never on a transferring thread,
// where it could meet the libraries' exit clean-up.
const bool httpsLibraryReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

// The hook lives in a heap object that is never deleted. It is called at the start of every
// transfer, before the library check, and is replaced by setHttpsTransferBeginHook.
std::function<void()>& httpsTransferBeginHook() {
    static auto* hook = new std::function<void()>;
    return *hook;
}

// Where response bytes go, and the running count checked against the limit. tooLarge and cancelled
// record why the write callback refused data, so the error handling can tell those cases from
// network failures.
struct HttpsSink {
    const HttpsRequest* request = nullptr;
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool tooLarge = false;
    bool cancelled = false;
};

// cancelled is sticky: once set, either from the cancellation object or by a received callback
// answering false, it stays true for the rest of the transfer.
bool httpsIsCancelled(HttpsSink& sink) {
    if (sink.request && sink.request->cancellation && sink.request->cancellation->isCancelled()) sink.cancelled = true;
    return sink.cancelled;
}

// Curl calls this periodically even while no data arrives, so a cancel is noticed during a silent
// wait too.
int httpsTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return httpsIsCancelled(*static_cast<HttpsSink*>(user)) ? 1 : 0;  // non-zero aborts
}

// Answering fewer bytes than curl offered makes curl abort the transfer. The limit is checked
// first: with a limit of 1000, 900 bytes written and a 200-byte chunk, tooLarge is set and none of
// the chunk is kept. The received callback gets the running total after each chunk.
size_t httpsWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<HttpsSink*>(user);
    const size_t bytes = size * count;
    if (sink->written + bytes > sink->limit) {
        sink->tooLarge = true;
        return 0;  // aborts the transfer
    }
    if (httpsIsCancelled(*sink)) return 0;
    sink->written += bytes;
    if (sink->text) sink->text->append(data, bytes);
    if (sink->file && std::fwrite(data, 1, bytes, sink->file) != bytes) return 0;
    if (sink->request && sink->request->received && !sink->request->received(sink->written)) {
        sink->cancelled = true;
        return 0;
    }
    return bytes;
}

struct HttpsCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HttpsUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct HttpsListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct HttpsMimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// A URL curl cannot parse counts as not https, so it is rejected with the https message.
bool httpsIsHttps(const std::string& url) {
    std::unique_ptr<CURLU, HttpsUrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const bool https = std::string(scheme) == "https";
    curl_free(scheme);
    return https;
}

// The library's message without its timing (" after 12 ms"), which differs
// from run to run.
std::string httpsMessage(const char* buffer, CURLcode code) {
    std::string text = buffer && buffer[0] ? buffer : curl_easy_strerror(code);
    // For "Connection timed out after 12 ms" this finds " after ", skips the digits "12", sees "
    // ms", and erases through it, leaving "Connection timed out". Only the first " after " is
    // looked at, and text without digits and " ms" after it is left as it is.
    const auto after = text.find(" after ");
    if (after != std::string::npos) {
        auto end = after + 7;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > after + 7 && text.compare(end, 3, " ms") == 0) text.erase(after, end + 3 - after);
    }
    return text;
}

// What a POST sends; nothing for a GET.
struct HttpsBody {
    bool post = false;
    std::string_view data;
    std::string contentType;
    const std::vector<MultipartPart>* parts = nullptr;
};

// Empties the sink before a redirect's next hop, so a redirect page's body is not kept and each
// hop's body is counted against the limit afresh. The flush comes before the rewind so buffered
// bytes are not written after the truncation.
bool httpsRewind(HttpsSink& sink) {
    if (sink.text) sink.text->clear();
    if (sink.file) {
        std::fflush(sink.file);
        std::rewind(sink.file);
        if (::ftruncate(::fileno(sink.file), 0) != 0) return false;
    }
    sink.written = 0;
    return true;
}

// The library measures the time-out on its own clock, which may call it a
// little before ours does.
constexpr long kHttpsClockSlackMilliseconds = 100;

// The error of a transfer that its whole time-out of `seconds` ended.
std::string httpsTooSlow(long seconds) {
    return "The server was too slow: the transfer did not finish within " +
           (seconds == 1 ? std::string("1 second") : std::to_string(seconds) + " seconds") + ".";
}

// Runs the request hop by hop. Each pass checks cancellation, the deadline, the scheme and the
// host, builds a fresh curl handle, performs it, then classifies the outcome, follows a redirect,
// or finishes.
HttpsResponse httpsTransfer(const HttpsRequest& given, const HttpsBody& body, HttpsSink& sink) {
    if (const auto& hook = httpsTransferBeginHook()) hook();
    HttpsResponse result;
    if (!httpsLibraryReady) {
        result.error = "The network library could not be started.";
        return result;
    }
    // Every transfer can be ended from another thread, and the program's
    // end ends it.
    HttpsRequest request = given;
    if (!request.cancellation) request.cancellation = std::make_shared<HttpsCancellation>();
    // The lambda holds its own reference to the cancellation object, so the program's end can
    // cancel the transfer through it.
    const auto ending = kit::ProgramEnd::onEnd([cancellation = request.cancellation] { cancellation->cancel(); });
    sink.request = &request;
    const std::string firstHost = hostOfURL(request.url);
    std::string url = request.url;
    // One deadline for the whole request, its redirects included: each hop
    // has what the hops before it left.
    const long timeout = std::max(1L, request.timeoutSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    };
    for (int hop = 0; hop <= kHttpsMaxRedirects; ++hop) {
        if (httpsIsCancelled(sink)) {
            result.cancelled = true;
            result.error = "The transfer was cancelled.";
            return result;
        }
        const long left = static_cast<long>(remaining());
        if (left <= 0) {
            result.timedOut = true;
            result.error = httpsTooSlow(timeout);
            return result;
        }
        if (!httpsIsHttps(url)) {
            result.error = "Only secure (https) addresses are loaded.";
            return result;
        }
        // Compares against the first URL's host, so a redirect to another host is refused even
        // when it is https.
        if (request.sameHostOnly && hostOfURL(url) != firstHost) {
            result.error = "The page moved to another site (" + hostOfURL(url) + "); it was not followed.";
            return result;
        }
        std::unique_ptr<CURL, HttpsCurlFree> curl(curl_easy_init());
        if (!curl) {
            result.error = "The network library could not be started.";
            return result;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // The library itself is limited to https too, on top of the scheme check made before each
        // hop.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // The authorities' file is read only as a regular file within the
        // limit (a pipe or a device there is never waited on), and the
        // library is handed the very file that was checked.
        struct CaFile {
            int fd = -1;
            ~CaFile() {
                if (fd >= 0) ::close(fd);
            }
        } caFile;
        std::string caPath;
        if (!request.caFile.empty()) {
            kit::RegularFile why;
            caFile.fd = kit::openRegularFile(request.caFile, kHttpsMaxCaFileBytes, why);
            if (caFile.fd < 0) {
                result.certificateRejected = true;
                result.error = "The certificate authorities in " + request.caFile.string() + " cannot be read: " + why.error;
                return result;
            }
            caPath = "/proc/self/fd/" + std::to_string(caFile.fd);
            curl_easy_setopt(c, CURLOPT_CAINFO, caPath.c_str());
            // These authorities instead of the system's, not beside them:
            // the system's folder of certificates is not read.
            curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        }
        // With 8000 ms left the connect limit is 8000 ms; with 60000 ms left it is 15000 ms.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::min(kHttpsConnectTimeoutSeconds * 1000, left));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, left);
        // Fewer than 1 byte per second for stallSeconds makes curl time out. With time still left
        // on the deadline, that falls through to "stopped sending" or "could not be reached".
        if (request.stallSeconds > 0) {
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
        }
        // Keeps curl from using signals for its time-outs, which it needs when running off the
        // main thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Redirects are followed by the hop loop, so every hop gets the scheme and host checks and
        // its share of the deadline.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Tuckaway");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, httpsWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // Lets curl refuse early when the server announces a length above maxBytes; bodies without
        // a length are caught by the write callback's limit.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, httpsTransferInfo);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
        // Without this, curl never calls the progress callback.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

        std::unique_ptr<curl_slist, HttpsListFree> headers;
        // The list head is handed to curl_slist_append and the returned head taken back, so one
        // unique_ptr owns the list throughout.
        auto addHeader = [&headers](const std::string& line) {
            headers.reset(curl_slist_append(headers.release(), line.c_str()));
        };
        for (const auto& line : request.headers) addHeader(line);
        std::unique_ptr<curl_mime, HttpsMimeFree> mime;
        if (body.post && body.parts) {
            mime.reset(curl_mime_init(c));
            for (const auto& part : *body.parts) {
                curl_mimepart* p = curl_mime_addpart(mime.get());
                curl_mime_name(p, part.name.c_str());
                curl_mime_data(p, part.data.data(), part.data.size());
                if (!part.fileName.empty()) curl_mime_filename(p, part.fileName.c_str());
                if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
            }
            curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
        } else if (body.post) {
            // Added after the caller's headers.
            addHeader("Content-Type: " + body.contentType);
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.data.size()));
        }
        if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        // Every socket curl opens or closes goes through the cancellation record, so cancel() can
        // reach a transfer blocked in a read.
        if (auto* cancellation = request.cancellation.get()) {
            curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, httpsOpenSocket);
            curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, cancellation);
            curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, httpsCloseSocket);
            curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, cancellation);
            // A connection kept for reuse would outlive the record of it.
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        }

        const CURLcode code = curl_easy_perform(c);
        // Read even on failure: a non-zero status means response headers had arrived before the
        // failure.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        // The order matters. A cancel or an over-limit write makes curl report an abort, so those
        // are checked before the time-out, certificate and network cases.
        if (code != CURLE_OK) {
            if (httpsIsCancelled(sink)) {
                result.cancelled = true;
                result.error = "The transfer was cancelled.";
            } else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                result.error = "The server sent more data than expected.";
            } else if (code == CURLE_OPERATION_TIMEDOUT && remaining() < kHttpsClockSlackMilliseconds) {
                // The whole time-out, not a stall or the connection's: the
                // server may have been sending all along, only too slowly.
                result.timedOut = true;
                result.interrupted = result.status != 0 || sink.written > 0;
                result.error = httpsTooSlow(timeout);
            } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
                       code == CURLE_SSL_CERTPROBLEM) {
                result.certificateRejected = true;
                result.error = "The server's certificate was not accepted: " + httpsMessage(errorBuffer, code);
            } else if (result.status != 0 || sink.written > 0) {
                // The answer began: the server was reached and stopped sending.
                result.interrupted = true;
                result.error = "The server stopped sending: " + httpsMessage(errorBuffer, code);
            } else {
                result.error = "The server could not be reached: " + httpsMessage(errorBuffer, code);
            }
            return result;
        }
        // Only non-POST requests follow a redirect; a POST answered with 3xx falls to the HTTP
        // error below. curl resolves the Location header against the current URL.
        if (result.status >= 300 && result.status < 400 && !body.post) {
            char* location = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                result.error = "The server answered " + std::to_string(result.status) + " without a new address.";
                return result;
            }
            url = location;
            if (!httpsRewind(sink)) {
                result.error = "The download could not be written.";
                return result;
            }
            continue;
        }
        // Any final status outside 200–299 is an error, including a 3xx answer to a POST.
        if (result.status < 200 || result.status >= 300) {
            result.error = "The server answered HTTP " + std::to_string(result.status) + ".";
            return result;
        }
        result.ok = true;
        return result;
    }
    // Reached only when every hop, kHttpsMaxRedirects + 1 of them, answered with a redirect.
    result.error = "Too many redirects.";
    return result;
}

// The body is moved into the response only on success; partial text from a failed transfer is
// dropped.
HttpsResponse httpsToText(const HttpsRequest& request, const HttpsBody& body) {
    HttpsSink sink;
    std::string text;
    sink.text = &text;
    sink.limit = request.maxBytes;
    HttpsResponse result = httpsTransfer(request, body, sink);
    if (result.ok) result.body = std::move(text);
    return result;
}

}  // namespace

// An empty function turns the hook off, because the transfer calls it only when it is set.
void setHttpsTransferBeginHook(std::function<void()> hook) { httpsTransferBeginHook() = std::move(hook); }

// Answers an empty string for a URL curl cannot parse or one without a host.
std::string hostOfURL(const std::string& url) {
    std::unique_ptr<CURLU, HttpsUrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
    std::string out = host;
    curl_free(host);
    return out;
}

// Each pair is appended as key=value, URL-encoded by the library; a URL that cannot be parsed or
// rebuilt is returned unchanged.
std::string appendQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items) {
    std::unique_ptr<CURLU, HttpsUrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
    for (const auto& [key, value] : items) {
        const std::string item = key + "=" + value;
        curl_url_set(u.get(), CURLUPART_QUERY, item.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
    }
    char* out = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || !out) return url;
    std::string text = out;
    curl_free(out);
    return text;
}

HttpsResponse httpsGet(const HttpsRequest& request) { return httpsToText(request, {}); }

HttpsResponse httpsGetToFile(const HttpsRequest& request, const std::filesystem::path& file) {
    // The file is one the caller made: it is written only as the regular file
    // it is, never through a link put in its place (nor waiting on a pipe).
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Only a regular file gets a stream; on success fdopen takes over the descriptor, otherwise it
    // is closed here.
    struct stat st {};
    std::FILE* out = nullptr;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out = ::fdopen(fd, "wb");
    if (!out && fd >= 0) ::close(fd);
    if (!out) {
        HttpsResponse result;
        result.error = "The download could not be written.";
        return result;
    }
    HttpsSink sink;
    sink.file = out;
    sink.limit = request.maxBytes;
    HttpsResponse result = httpsTransfer(request, {}, sink);
    // A close failure turns only a success into an error; an earlier transfer error keeps its own
    // message.
    if (std::fclose(out) != 0 && result.ok) {
        result.ok = false;
        result.error = "The download could not be written.";
    }
    return result;
}

// The body view is passed straight through; curl reads from it during the transfer.
HttpsResponse httpsPost(const HttpsRequest& request, std::string_view body, const std::string& contentType) {
    HttpsBody b;
    b.post = true;
    b.data = body;
    b.contentType = contentType;
    return httpsToText(request, b);
}

// Only a pointer to the parts is kept; they are read while the request is being sent.
HttpsResponse httpsPostMultipart(const HttpsRequest& request, const std::vector<MultipartPart>& parts) {
    HttpsBody b;
    b.post = true;
    b.parts = &parts;
    return httpsToText(request, b);
}

}  // namespace platform
