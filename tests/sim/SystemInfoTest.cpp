/*
 * Checks the simulated system-information service against the fixture's desktop configuration. The
 * first test reads values the configuration starts with. The second edits that configuration under
 * the desktop lock, then expects each query to report failure, and where a message is checked, to
 * say why. The last test exercises the static MAC-address parser without any desktop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/DesktopFixture.h"
#include "sim/SimSystemInfo.h"

namespace simtest {
namespace {

class SystemInfoTest : public DesktopFixture {};

TEST_F(SystemInfoTest, AnswersFromTheDesktop) {
    auto& info = *platform_->systemInfo;
    EXPECT_EQ(info.platformUUID(), "5D6A2C1E-8B3F-4E29-9A71-3C0F2B8D4E51");
    auto interfaces = info.primaryEthernetInterfaces();
    ASSERT_TRUE(interfaces);
    ASSERT_EQ(interfaces->size(), 1u);
    EXPECT_EQ(interfaces->at(0).macAddress, (kit::Data{0xa4, 0x83, 0xe7, 0x12, 0x34, 0x56}));
    EXPECT_EQ(*info.sysctlString("kern.ostype"), "Darwin");
    EXPECT_EQ(*info.sysctlInt32("hw.cpu64bit_capable"), 1);
    EXPECT_EQ(info.localeCollatorIdentifier(), "en_US");
    auto sw = info.runTool("/usr/bin/sw_vers", {});
    ASSERT_TRUE(sw.ok());
    EXPECT_THAT(sw->standardOutput, ::testing::HasSubstr("ProductVersion:\t12.6"));
    EXPECT_EQ(sw->exitStatus, 0);
}

TEST_F(SystemInfoTest, FailuresSayWhy) {
    {
        auto l = desktop_->lock();
        // The test expects sysctlString to reject this byte string with a message that names
        // UTF-8.
        desktop_->config().sysctl["bad.utf8"] = kit::Value(std::string("\xc3\x28"));
        // 2^40 does not fit in 32 bits, so sysctlInt32 must fail on it, as checked below.
        desktop_->config().sysctl["big"] = kit::Value(std::int64_t(1) << 40);
        desktop_->config().platformUUID.clear();
    }
    auto& info = *platform_->systemInfo;
    // Each result is computed while the array is initialised, so it already sees the configuration
    // changes above.
    struct Case {
        platform::Result<std::string> r;
        const char* why;
    } strings[] = {{info.sysctlString("no.such"), "unknown"},
                   {info.sysctlString("hw.cpu64bit_capable"), "not a string"},
                   {info.sysctlString("bad.utf8"), "UTF-8"}};
    for (auto& c : strings) {
        EXPECT_FALSE(c.r.ok());
        EXPECT_THAT(c.r.error(), ::testing::HasSubstr(c.why));
    }
    EXPECT_FALSE(info.sysctlInt32("kern.ostype").ok());
    EXPECT_FALSE(info.sysctlInt32("big").ok());
    // With the UUID cleared, platformUUID answers a value that tests false, not an empty string.
    EXPECT_FALSE(info.platformUUID());
    EXPECT_FALSE(info.runTool("/usr/bin/unknown", {"-a"}).ok());
}

TEST(SystemInfoParseTest, MacAddresses) {
    EXPECT_EQ(sim::SimSystemInfo::parseMacAddress("00:1A:2b:3c:4d:5e"), (kit::Data{0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    // The accepted form is six colon-separated two-digit hex pairs in either case. The rejected
    // inputs cover empty text, only five pairs, hyphens, a non-hex digit and a trailing colon.
    for (auto bad : {"", "00:1a:2b:3c:4d", "00-1a-2b-3c-4d-5e", "00:1a:2b:3c:4d:5g", "00:1a:2b:3c:4d:5e:"})
        EXPECT_FALSE(sim::SimSystemInfo::parseMacAddress(bad)) << bad;
}

}  // namespace
}  // namespace simtest
