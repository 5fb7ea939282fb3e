#include "platform/HttpsClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "common/HttpsTestServer.h"
#include "common/SilentServer.h"

namespace {

// A request's time-out bounds all of it, whatever the server does: a TLS
// handshake never answered, an answer that trickles a byte at a time (never
// a stall), redirects that each come within the time-out but add up past
// it. Each ends when the whole time-out has passed, with the error that
// says the server was too slow.
TEST(HttpsClient, ARequestEndsAtItsWholeTimeOutWhateverTheServerDoes) {
    using Clock = std::chrono::steady_clock;
    testsupport::HttpsTestServer server;
    server.start();
    server.write("page.html", std::string(1000, 'x'));
    testsupport::SilentServer silent;
    const struct {
        const char* what;
        std::string url;
        long seconds;
        bool interrupted;  // the answer had begun
        const char* error;
    } cases[] = {
        {"a handshake never answered", silent.url("/page.html"), 1, false,
         "The server was too slow: the transfer did not finish within 1 second."},
        // Long enough for the answer to begin on a loaded machine.
        {"an answer that trickles", server.url("/page.html?trickle=1"), 2, true,
         "The server was too slow: the transfer did not finish within 2 seconds."},
        // Each hop (0.3 s and a new connection) within the time-out.
        {"redirects that come slowly", server.url("/page.html?slowRedirect=4"), 1, false,
         "The server was too slow: the transfer did not finish within 1 second."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::HttpsRequest request;
        request.url = c.url;
        request.caFile = server.authorityFile();
        request.timeoutSeconds = c.seconds;
        const auto began = Clock::now();
        const platform::HttpsResponse response = platform::httpsGet(request);
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.timedOut);
        EXPECT_EQ(response.interrupted, c.interrupted);
        EXPECT_EQ(response.error, c.error);
        EXPECT_GE(took, c.seconds - 0.05);
        EXPECT_LT(took, c.seconds + 8.0);  // a loaded machine's scheduling, not weeks
    }
    // The redirects were given up on the way (five hops take longer than the
    // time-out, each far less): the page itself was never asked for.
    const auto requests = server.requests();
    EXPECT_EQ(std::find(requests.begin(), requests.end(), "/page.html?slowRedirect=0"), requests.end());
}

// A download is written only into the regular file its caller made: a link
// put in that file's place is refused, and what it points to is untouched;
// a plain file receives the page.
TEST(HttpsClient, ADownloadIsWrittenOnlyIntoTheRegularFileItWasGiven) {
    testsupport::HttpsTestServer server;
    server.start();
    server.write("page.html", "the page");
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("https-to-file-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    platform::HttpsRequest request;
    request.url = server.url("/page.html");
    request.caFile = server.authorityFile();
    request.timeoutSeconds = 30;

    std::ofstream(folder / "target") << "kept";
    std::filesystem::create_symlink(folder / "target", folder / "download");
    const platform::HttpsResponse refused = platform::httpsGetToFile(request, folder / "download");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The download could not be written.");
    EXPECT_EQ(read(folder / "target"), "kept");

    std::ofstream(folder / "plain") << "old and longer";
    const platform::HttpsResponse written = platform::httpsGetToFile(request, folder / "plain");
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(read(folder / "plain"), "the page");
    std::filesystem::remove_all(folder);
}

}  // namespace
