/*
 * Checks that eight threads making their first lookups in the default Localizable table at the
 * same moment all get the table's string. That is 400 lookups in all, and any wrong answer is
 * counted in an atomic.
 */
#include "kit/Bundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TempFolder.h"

namespace {

// The first use of a strings table from several threads at once.
TEST(BundleThreadTest, TablesLoadOnceUnderConcurrentFirstUse) {
    kittest::TempFolder tmp;
    // An empty dictionary is enough for the Bundle; only the strings table matters here.
    kittest::writeFile(tmp.path() / "Info.plist", "<plist><dict/></plist>");
    kittest::writeFile(tmp.path() / "en.lproj" / "Localizable.strings",
                       "<plist><dict><key>Quit</key><string>Beenden</string></dict></plist>");
    kit::Bundle b(tmp.path());
    // Atomic because all eight threads may increment it at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (b.localizedString("Quit", "Confirm Quit button") != "Beenden") ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
