#pragma once
// Sound files for the engine's tests: a short WAV file written into a
// folder (the user's Library/Sounds of the test's home), and the stored
// rules pointed at such files.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"

namespace enginetest {

// A mono 16-bit PCM WAV file of `samples` samples at 8000 Hz.
inline void writeWav(const std::filesystem::path& file, std::uint32_t samples = 800) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = samples * 2;
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // sample rate
    u32(16000);  // byte rate
    u16(2);      // block align
    u16(16);     // bits per sample
    out.write("data", 4);
    u32(data);
    for (std::uint32_t i = 0; i < samples; ++i) u16(std::uint16_t((i % 16) * 1000));
}

// `seconds` of a quiet tone at 8000 Hz, mono, in a libsndfile format
// (SF_FORMAT_WAV, SF_FORMAT_AIFF with 16-bit PCM, or MPEG layer III);
// false when the file cannot be written.
inline bool writeSound(const std::filesystem::path& file, int format, double seconds = 0.25) {
    std::filesystem::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<short> samples(std::size_t(seconds * 8000));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = short((i % 16) * 200);
    const bool ok = sf_write_short(f, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    return sf_close(f) == 0 && ok;
}
inline constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kAiff = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
inline constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// The user's sound folder of the current home.
inline std::filesystem::path userSounds() { return kit::UserDefaults::standard().home() / "Library" / "Sounds"; }

inline kit::Dictionary soundInfo(const std::string& name, const std::string& suffix, std::int64_t domain) {
    return kit::Dictionary{{"name", name}, {"suffix", suffix}, {"domainKey", domain}};
}

// The default rules with the sounds of one targeted action replaced.
inline void storeRuleSounds(tuckaway::ActionRuleItem::TargetedAction targeted, kit::Dictionary minimize,
                            kit::Dictionary restore) {
    kit::Array rules = tuckaway::ActionRuleItem::defaultActionRules();
    for (auto& element : rules) {
        kit::Dictionary d = *element.asDictionary();
        if (kit::integerIn(d, "targetedAction").value_or(-1) != static_cast<std::int64_t>(targeted)) continue;
        d["minimizeSoundInfo"] = minimize;
        d["restoreSoundInfo"] = restore;
        d["minimizeSoundEnabled"] = true;
        d["restoreSoundEnabled"] = true;
        element = kit::Value(std::move(d));
    }
    kit::UserDefaults::standard().set("actionRules", kit::Value(std::move(rules)));
}

}  // namespace enginetest
