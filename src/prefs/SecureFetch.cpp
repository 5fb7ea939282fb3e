/*
 * Runs HTTPS GETs through libcurl for fetchText and fetchToFile, which differ only in where the
 * SecureFetchSink puts the bytes: a string or an open file. secureFetch follows redirects itself,
 * with one new easy handle per hop, so each new address is checked for the https scheme and, when
 * sameHostOnly is set, for the first host before any request goes to it. Every failure becomes a
 * FetchResult with ok false and a short error text.
 */
#include "prefs/SecureFetch.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace tuckaway {

namespace {

// curl_global_init is not thread-safe and must run before the first easy handle; call_once runs it
// exactly once even when fetches start on several threads.
void secureFetchGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Receives one hop's body into the string, the file, or both. written counts this hop's bytes
// against limit, and tooLarge tells a write aborted over the limit apart from other failures.
struct SecureFetchSink {
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool tooLarge = false;
};

size_t secureFetchWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<SecureFetchSink*>(user);
    const size_t bytes = size * count;
    if (sink->written + bytes > sink->limit) {
        sink->tooLarge = true;
        return 0;  // aborts the transfer
    }
    sink->written += bytes;
    if (sink->text) sink->text->append(data, bytes);
    if (sink->file && std::fwrite(data, 1, bytes, sink->file) != bytes) return 0;
    return bytes;
}

struct SecureFetchCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SecureFetchUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

bool secureFetchIsHttps(const std::string& url) {
    std::unique_ptr<CURLU, SecureFetchUrlFree> u(curl_url());
    // An address libcurl cannot parse counts as not https, so it is rejected with the https
    // message.
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const bool https = std::string(scheme) == "https";
    curl_free(scheme);
    return https;
}

// The library's message without its timing (" after 12 ms"), which differs
// from run to run.
std::string secureFetchMessage(const char* buffer, CURLcode code) {
    // The error buffer is used when libcurl filled it, else the code's generic text. For example,
    // "Connection timed out after 15001 ms" becomes "Connection timed out".
    std::string text = buffer && buffer[0] ? buffer : curl_easy_strerror(code);
    const auto after = text.find(" after ");
    if (after != std::string::npos) {
        auto end = after + 7;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > after + 7 && text.compare(end, 3, " ms") == 0) text.erase(after, end + 3 - after);
    }
    return text;
}

FetchResult secureFetch(const std::string& firstUrl, SecureFetchSink& sink, const FetchOptions& options) {
    secureFetchGlobalInit();
    FetchResult result;
    const std::string firstHost = hostOfURL(firstUrl);
    std::string url = firstUrl;
    // Six hops: the first request and up to five redirects; a sixth 3xx answer ends the loop with
    // "Too many redirects."
    for (int hop = 0; hop < 6; ++hop) {
        if (!secureFetchIsHttps(url)) {
            result.error = "Only secure (https) addresses are loaded.";
            return result;
        }
        // firstHost comes from the first address, so hop 0 always matches; the check matters for
        // each redirect target.
        if (options.sameHostOnly && hostOfURL(url) != firstHost) {
            result.error = "The page moved to another site (" + hostOfURL(url) + "); it was not followed.";
            return result;
        }
        std::unique_ptr<CURL, SecureFetchCurlFree> curl(curl_easy_init());
        if (!curl) {
            result.error = "The network library could not be started.";
            return result;
        }
        char errorBuffer[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.certificateAuthorities.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, options.certificateAuthorities.c_str());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // libcurl does not follow redirects itself, so each new address comes back through the
        // checks at the top of the loop.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Tuckaway");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, secureFetchWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        // When the server announces a length above maxBytes, libcurl stops with
        // CURLE_FILESIZE_EXCEEDED; a body with no announced length is caught by the write callback
        // instead.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
        const CURLcode code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        if (code != CURLE_OK) {
            // tooLarge is checked first because a write aborted by the callback surfaces as a
            // write error, not as CURLE_FILESIZE_EXCEEDED.
            if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                result.error = "The server sent more data than expected.";
            } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
                       code == CURLE_SSL_CERTPROBLEM) {
                result.certificateRejected = true;
                result.error = "The server's certificate was not accepted: " + secureFetchMessage(errorBuffer, code);
            } else {
                result.error = "The server could not be reached: " + secureFetchMessage(errorBuffer, code);
            }
            return result;
        }
        if (result.status >= 300 && result.status < 400) {
            char* location = nullptr;
            // libcurl reports the absolute target even with following off. The string belongs to
            // the handle, so it is copied into url before the handle is freed at the end of this
            // hop.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (!location) {
                result.error = "The server answered " + std::to_string(result.status) + " without a new address.";
                return result;
            }
            url = location;
            // The redirect answer's body is discarded and written is reset, so the limit and the
            // result cover only the final body.
            if (sink.text) sink.text->clear();
            if (sink.file) {
                std::fflush(sink.file);
                std::rewind(sink.file);
                if (::ftruncate(::fileno(sink.file), 0) != 0) {
                    result.error = "The download could not be written.";
                    return result;
                }
            }
            sink.written = 0;
            continue;
        }
        if (result.status >= 400) {
            result.error = "The server answered HTTP " + std::to_string(result.status) + ".";
            return result;
        }
        result.ok = true;
        return result;
    }
    result.error = "Too many redirects.";
    return result;
}

}  // namespace

std::string hostOfURL(const std::string& url) {
    std::unique_ptr<CURLU, SecureFetchUrlFree> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    char* host = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return {};
    std::string out = host;
    curl_free(host);
    return out;
}

std::string appendQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items) {
    std::unique_ptr<CURLU, SecureFetchUrlFree> u(curl_url());
    // An address that cannot be parsed comes back unchanged, without the items.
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

FetchResult fetchText(const std::string& url, const FetchOptions& options) {
    SecureFetchSink sink;
    std::string body;
    sink.text = &body;
    // The body moves into the result only on success, so a failed fetch has an empty body.
    sink.limit = options.maxBytes;
    FetchResult result = secureFetch(url, sink, options);
    if (result.ok) result.body = std::move(body);
    return result;
}

FetchResult fetchToFile(const std::string& url, const std::filesystem::path& file, const FetchOptions& options) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        FetchResult result;
        result.error = "The download could not be written.";
        return result;
    }
    SecureFetchSink sink;
    sink.file = out;
    sink.limit = options.maxBytes;
    FetchResult result = secureFetch(url, sink, options);
    // A failed close can mean bytes were not written, so it turns a success into a failure; after
    // an earlier failure, the first error is kept.
    if (std::fclose(out) != 0 && result.ok) {
        result.ok = false;
        result.error = "The download could not be written.";
    }
    if (!result.ok) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    return result;
}

}  // namespace tuckaway
