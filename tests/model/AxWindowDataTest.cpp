#include "model/AxWindowData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tuckaway::AxWindowData;

TEST(DocumentURLPathTest, OnlyLocalFileURLsGiveAPath) {
    struct Case {
        const char* url;
        const char* path;
    };
    const std::vector<Case> cases{
        {"file:///Users/a/My%20File.txt", "/Users/a/My File.txt"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"FILE://LocalHost/tmp/x", "/tmp/x"},
        {"file:/tmp/plain", "/tmp/plain"},
        {"file:///tmp/a%2Fb", "/tmp/a/b"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
        {"file:///tmp/q?x=1#frag", "/tmp/q"},
        {"http://x", ""},
        {"http://localhost/tmp/x", ""},
        {"file://server/share/x", ""},
        {"file://localhostile/x", ""},
        {"file://", ""},
        {"file:relative/x", ""},
        {"/Users/a/plain path", ""},
        {"file:///tmp/bad%2", ""},
        {"file:///tmp/bad%zz", ""},
        {"file:///tmp/nul%00here", ""},
        {"file:///tmp/%FF%FE", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(AxWindowData::documentURLPath(c.url), c.path) << c.url;
}

}  // namespace
