#pragma once
// HTTPS requests for the update facility and the privacy page, through
// libcurl. Only https addresses are fetched; the server's certificate chain
// and host name are always verified (against the system's authorities, or
// the file of authorities the caller names); redirects are followed only to
// https addresses (and, when asked, only on the same host). A failure is an
// error with a short text, never an empty success.
//
// Synchronous: the calling thread waits (connect time-out 15 s, whole
// transfer `timeoutSeconds`). Any thread; each call uses its own handle.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tuckaway {

struct FetchOptions {
    // A PEM file of certificate authorities to trust instead of the
    // system's; empty for the system's.
    std::filesystem::path certificateAuthorities;
    long timeoutSeconds = 60;
    // More than this many bytes is an error.
    std::uint64_t maxBytes = 8u << 20;
    // Follow redirects only to the host of the first address.
    bool sameHostOnly = false;
};

struct FetchResult {
    bool ok = false;
    long status = 0;          // the HTTP status, 0 when no answer came
    std::string body;         // fetchText: the answer's body
    std::string error;        // when !ok: what went wrong, for people
    bool certificateRejected = false;
};

// GETs `url` into memory.
FetchResult fetchText(const std::string& url, const FetchOptions& options);
// GETs `url` into `file` (created or truncated); on failure the file is removed.
FetchResult fetchToFile(const std::string& url, const std::filesystem::path& file, const FetchOptions& options);

// The host of an address ("" when it cannot be parsed).
std::string hostOfURL(const std::string& url);
// `url` with `key=value` query items appended (both escaped).
std::string appendQueryItems(const std::string& url, const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace tuckaway
