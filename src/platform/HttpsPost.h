#pragma once
// HTTPS POST through libcurl, always verifying the server's certificate and
// host name (against the system's trust store, or a CA file given). Plain
// http:// and every other scheme are refused.
//
// Blocking: the call returns when the server has answered, the connection
// failed or the time-out passed. Any thread; libcurl is initialised once.

#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

struct HttpsRequest {
    std::string url;
    // Extra header lines ("Name: value"). Their values are never logged.
    std::vector<std::string> headers;
    // A CA bundle to trust instead of the system's; empty: the system's.
    std::string caFile;
    long timeoutSeconds = 20;
};

struct MultipartPart {
    std::string name;      // the form field
    std::string fileName;  // empty: a plain field
    std::string contentType;
    std::string data;
};

// Succeeds with the HTTP status when the server answered 2xx; otherwise fails
// with the reason (the status, or libcurl's description of the failure).
Result<long> httpsPost(const HttpsRequest& request, const std::string& body, const std::string& contentType);
Result<long> httpsPostMultipart(const HttpsRequest& request, const std::vector<MultipartPart>& parts);

}  // namespace platform
