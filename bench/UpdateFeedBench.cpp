// Reading an update feed of 1,000 items and choosing the update among them.

#include <benchmark/benchmark.h>

#include <string>

#include "prefs/UpdateFeed.h"

namespace {

// Builds an RSS document with one item per index i, where the short version is "5." + i/10 + "." +
// i%10 and the version number is 500 + i. For i = 37 that gives "5.3.7" and 537, so the 1,000
// items run from 5.0.0/500 up to 5.99.9/1499.
std::string updateFeedOf(int items) {
    std::string feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                       "xmlns:tk=\"https://www.tuckaway.example/xml-namespaces/updates\"><channel>\n";
    for (int i = 0; i < items; ++i) {
        const std::string version = "5." + std::to_string(i / 10) + "." + std::to_string(i % 10);
        feed += "<item><title>Tuckaway " + version + "</title><tk:version>" + std::to_string(500 + i) +
                "</tk:version><tk:shortVersionString>" + version +
                "</tk:shortVersionString><tk:minimumSystemVersion>10.13</tk:minimumSystemVersion>"
                "<description><![CDATA[<ul><li>Fixes and improvements of release " + version +
                "</li></ul>]]></description><enclosure url=\"https://www.tuckaway.example/Tuckaway-" + version +
                ".zip\" length=\"2345678\" type=\"application/octet-stream\" "
                "tk:edSignature=\"bm90IGEgcmVhbCBzaWduYXR1cmUgYnV0IG9mIHRoZSByaWdodCBzaXplIGZvciBiZW5jaG1hcmtzIQ==\"/>"
                "</item>\n";
    }
    return feed + "</channel></rss>\n";
}

void BM_ParseUpdateFeed1000(benchmark::State& state) {
    // The feed is built once, outside the timed loop, so each iteration times only the parse of
    // the same text.
    const std::string feed = updateFeedOf(1000);
    for (auto _ : state) {
        auto parsed = tuckaway::parseUpdateFeed(feed);
        benchmark::DoNotOptimize(parsed.items.data());
    }
    // Multiplying the iteration count by the feed's length makes the report show a throughput in
    // bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(feed.size()));
}
BENCHMARK(BM_ParseUpdateFeed1000)->Unit(benchmark::kMillisecond);

void BM_ChooseUpdate1000(benchmark::State& state) {
    // The feed is parsed once before the loop, so only chooseUpdate over the 1,000 parsed items is
    // timed.
    const auto parsed = tuckaway::parseUpdateFeed(updateFeedOf(1000));
    for (auto _ : state) {
        auto chosen = tuckaway::chooseUpdate(parsed.items, {5, 3, 2}, true, {10, 15, 7});
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_ChooseUpdate1000)->Unit(benchmark::kMicrosecond);

}  // namespace
