/*
 * Tests the simulated audio service on the virtual clock. Silent mono files are written with
 * libsndfile, and players made from them must report the written length, stop playing once it has
 * passed, keep volume within 0 to 1, and have each play and beep recorded by the desktop.
 * Unreadable or missing files must fail with an error that names the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>

#include <vector>

#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

// Writes `seconds` of silence at 8 kHz in the given format.
void writeSound(const std::filesystem::path& path, double seconds, int format) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // At 8000 samples per second, 0.5 s gives 4000 zero samples, which is the duration checked
    // below.
    std::vector<short> samples(std::size_t(seconds * 8000), 0);
    sf_write_short(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

class AudioTest : public DesktopFixture {};

TEST_F(AudioTest, PlayerPlaysOnTheVirtualClockAndIsRecorded) {
    auto wav = home_.path() / "Pop.wav";
    auto aiff = home_.path() / "Tink.aiff";
    writeSound(wav, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeSound(aiff, 0.25, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    auto player = platform_->audio->makePlayer(wav.string());
    ASSERT_TRUE(player.ok()) << player.error();
    auto& p = **player;
    EXPECT_DOUBLE_EQ(p.duration(), 0.5);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.play());
    EXPECT_TRUE(p.isPlaying());
    // After 0.4 s the sound is still playing; another 0.2 s makes 0.6 s, past the 0.5 s length.
    time_.wait(0.4);
    EXPECT_TRUE(p.isPlaying());
    time_.wait(0.2);
    EXPECT_FALSE(p.isPlaying()) << "it ended after its duration";
    // This play is recorded even though stop follows at once, so the wav appears twice below.
    p.play();
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    p.setVolume(3);
    EXPECT_EQ(p.volume(), 1.0f);
    p.setVolume(-1);
    EXPECT_EQ(p.volume(), 0.0f);

    auto tink = platform_->audio->makePlayer(aiff.string());
    ASSERT_TRUE(tink.ok()) << tink.error();
    EXPECT_DOUBLE_EQ((*tink)->duration(), 0.25);
    (*tink)->play();
    platform_->audio->beep();
    // The desktop's lock is held while its recorded state is read.
    auto l = desktop_->lock();
    EXPECT_THAT(desktop_->recorded().played, ::testing::ElementsAre(wav.string(), wav.string(), aiff.string()));
    EXPECT_EQ(desktop_->recorded().beeps, 1);
}

TEST_F(AudioTest, FilesThatCannotBeDecodedFail) {
    auto junk = home_.path() / "junk.wav";
    kittest::writeFile(junk, "RIFF but not really a sound");
    for (auto path : {junk, home_.path() / "missing.wav"}) {
        auto r = platform_->audio->makePlayer(path.string());
        EXPECT_FALSE(r.ok());
        EXPECT_THAT(r.error(), ::testing::HasSubstr(path.filename().string()));
    }
}

}  // namespace
}  // namespace simtest
