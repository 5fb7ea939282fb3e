#include "sim/SimAudio.h"

#include <sndfile.h>

#include <vector>

#include "sim/Desktop.h"
#include "sim/SimAudioPlayer.h"

namespace sim {

SimAudio::SimAudio(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

platform::Result<double> SimAudio::decodeDuration(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return platform::Result<double>::failure(path + ": " + sf_strerror(nullptr));
    if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        return platform::Result<double>::failure(path + ": not a sound file");
    }
    // Decode it through once, as a player that decodes ahead would.
    std::vector<float> buffer(std::size_t(4096) * std::size_t(info.channels));
    sf_count_t total = 0;
    for (;;) {
        sf_count_t n = sf_readf_float(file, buffer.data(), 4096);
        if (n <= 0) break;
        total += n;
    }
    bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    std::string error = failed ? sf_strerror(file) : "";
    sf_close(file);
    if (failed) return platform::Result<double>::failure(path + ": " + error);
    return double(total) / double(info.samplerate);
}

platform::Result<std::shared_ptr<platform::AudioPlayer>> SimAudio::makePlayer(const std::string& path) {
    auto duration = decodeDuration(path);
    if (!duration) return platform::Result<std::shared_ptr<platform::AudioPlayer>>::failure(duration.error());
    return std::shared_ptr<platform::AudioPlayer>(std::make_shared<SimAudioPlayer>(desktop_, path, *duration));
}

void SimAudio::beep() {
    auto l = desktop_->lock();
    ++desktop_->recorded().beeps;
}

}  // namespace sim
