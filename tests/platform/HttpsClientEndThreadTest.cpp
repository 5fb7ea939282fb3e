#include "platform/HttpsClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramEndProcess.h"
#include "common/SilentServer.h"
#include "kit/NetworkQueue.h"
#include "kit/ProgramEnd.h"

// A transfer on a network queue while the process ends, each case in a
// process of its own (a death test in the "threadsafe" style starts the test
// program afresh) that ends through ProgramEnd::finish() as main() does. The
// exit clean-up is where the libraries (the HTTPS library's TLS and crypto
// libraries among them) tear their global state down: no transfer may still
// be inside them then.

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::kEndWithoutCleanUp;
using testsupport::kExitCleanUpRan;
using testsupport::noSanitizerReport;
using testsupport::sayOnStderr;

// Whether the text has `part`, or has not.
::testing::Matcher<const std::string&> has(const std::string& part, bool yes) {
    if (yes) return HasSubstr(part);
    return Not(HasSubstr(part));
}

enum class Hold {
    none,           // the transfer waits on a server that never answers
    untilTheEnd,    // held as it begins, released when the end begins
    forGood,        // held as it begins, never released
};

struct EndCase {
    const char* name;
    Hold hold;
    int status;
    double limitSeconds;
    bool cleanUp;             // the process ends with its exit clean-up
    const char* transferSaw;  // what the transfer ended with; nullptr: it never ends
};

class HttpsClientEndThreadTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A seam where the transfer begins (where the library's global set-up was
// once made, lazily, on this thread) holds it while the program ends.
TEST_F(HttpsClientEndThreadTest, ATransferUnderWayOrHeldAsItBeginsWhileTheProgramEnds) {
    const std::vector<EndCase> cases = {
        {"waiting on a silent server: the end cancels it", Hold::none, 3, 30.0, true, "transfer cancelled"},
        {"held as it begins until the end has begun: it never connects", Hold::untilTheEnd, 4, 30.0, true,
         "transfer cancelled"},
        {"held for good: the process ends after the bound, without its clean-up", Hold::forGood, 5, 0.3, false,
         nullptr},
    };
    testsupport::SilentServer server;
    const std::string url = server.url("/appcast.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = AllOf(noSanitizerReport(), Not(HasSubstr("transfer answered")),
                          has(kExitCleanUpRan, c.cleanUp), has(kEndWithoutCleanUp, !c.cleanUp),
                          has(c.transferSaw ? c.transferSaw : "transfer ", c.transferSaw != nullptr));
        EXPECT_EXIT(
            {
                auto release = std::make_shared<std::promise<void>>();
                auto released = release->get_future().share();
                std::promise<void> began;
                if (c.hold != Hold::none)
                    platform::setHttpsTransferBeginHook([&began, released] {
                        began.set_value();
                        released.wait();
                    });
                // The end releases the held transfer as it begins.
                auto releasing = kit::ProgramEnd::onEnd([release, hold = c.hold] {
                    if (hold == Hold::untilTheEnd) release->set_value();
                });
                static auto* queue = new kit::network::NetworkQueue("test.https-end");
                queue->async([url] {
                    platform::HttpsRequest request;
                    request.url = url;
                    request.timeoutSeconds = 60;
                    const auto response = platform::httpsGet(request);
                    sayOnStderr(response.cancelled ? "transfer cancelled" : "transfer answered: " + response.error);
                });
                // Not held, the transfer is waiting on the server once the
                // server has its connection.
                if (c.hold == Hold::none) {
                    if (!server.takeConnection()) std::abort();
                } else {
                    began.get_future().wait();
                }
                testsupport::endProcessAsMainDoes(c.status, c.limitSeconds);
            },
            ::testing::ExitedWithCode(c.status), seen);
    }
}

}  // namespace
