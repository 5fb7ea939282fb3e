/*
 * Sends one HTTPS POST through libcurl, either a raw body with its content type or a multipart
 * form, and reports the HTTP status. Each entry point fills a HttpsPostHandles, lets
 * httpsPostPrepare set the shared options and extra headers, adds its own body, then calls
 * httpsPostPerform, which attaches the header list, runs the transfer and keeps only 2xx answers.
 * The destructor frees the handles on every return path, and the answer's body is read and
 * dropped.
 */
#include "platform/HttpsPost.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {

namespace {

// Takes every byte of the answer's body and keeps none; answering fewer than size * count would
// make libcurl abort the transfer.
std::size_t httpsPostDiscard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct HttpsPostHandles {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~HttpsPostHandles() {
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }
};

Result<bool> httpsPostPrepare(HttpsPostHandles& h, const HttpsRequest& request) {
    static std::once_flag once;
    // call_once runs the global set-up a single time, even when the first posts come from several
    // threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (request.url.rfind("https://", 0) != 0) return Result<bool>::failure("only https:// addresses are allowed");
    h.curl = curl_easy_init();
    if (!h.curl) return Result<bool>::failure("libcurl could not start a transfer");
    curl_easy_setopt(h.curl, CURLOPT_URL, request.url.c_str());
    // Limits the transfer itself to https, apart from the prefix check above.
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(h.curl, CURLOPT_CAINFO, request.caFile.c_str());
    // libcurl uses no signals for its time-outs, which a transfer on a thread other than the main
    // one needs.
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    // The connection phase gets at most 10 s: with the default 20 s it gets 10, and with a 5 s
    // request it gets 5.
    curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, std::min(request.timeoutSeconds, 10L));
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    // No redirects are followed: a 3xx answer is then refused by the status check in
    // httpsPostPerform.
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, httpsPostDiscard);
    curl_easy_setopt(h.curl, CURLOPT_USERAGENT, "Tuckaway");
    for (const auto& line : request.headers) h.headers = curl_slist_append(h.headers, line.c_str());
    return true;
}

Result<long> httpsPostPerform(HttpsPostHandles& h) {
    // Set here rather than in httpsPostPrepare, so the list includes the Content-Type line that
    // httpsPost appends after preparing.
    if (h.headers) curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
    const CURLcode code = curl_easy_perform(h.curl);
    if (code != CURLE_OK) return Result<long>::failure(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    // For example, 204 succeeds with 204, and 301 fails with "the server answered 301".
    if (status < 200 || status > 299) return Result<long>::failure("the server answered " + std::to_string(status));
    return status;
}

}  // namespace

Result<long> httpsPost(const HttpsRequest& request, const std::string& body, const std::string& contentType) {
    HttpsPostHandles h;
    if (auto ok = httpsPostPrepare(h, request); !ok) return Result<long>::failure(ok.error());
    h.headers = curl_slist_append(h.headers, ("Content-Type: " + contentType).c_str());
    curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, body.data());
    // The size is given, so the body is sent whole, NUL bytes included, rather than read up to its
    // first NUL.
    curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return httpsPostPerform(h);
}

Result<long> httpsPostMultipart(const HttpsRequest& request, const std::vector<MultipartPart>& parts) {
    HttpsPostHandles h;
    if (auto ok = httpsPostPrepare(h, request); !ok) return Result<long>::failure(ok.error());
    h.mime = curl_mime_init(h.curl);
    for (const auto& part : parts) {
        curl_mimepart* p = curl_mime_addpart(h.mime);
        curl_mime_name(p, part.name.c_str());
        curl_mime_data(p, part.data.data(), part.data.size());
        // A file name makes the part a file upload rather than a plain form field.
        if (!part.fileName.empty()) curl_mime_filename(p, part.fileName.c_str());
        if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
    }
    curl_easy_setopt(h.curl, CURLOPT_MIMEPOST, h.mime);
    return httpsPostPerform(h);
}

}  // namespace platform
