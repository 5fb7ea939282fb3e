#pragma once
// One player of the simulated audio output (see SimAudio). Its calls may come
// from any thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Audio.h"

namespace sim {

class Desktop;

class SimAudioPlayer final : public platform::AudioPlayer {
public:
    SimAudioPlayer(std::weak_ptr<Desktop> desktop, std::string path, double duration);

    void setVolume(float volume) override;
    float volume() const override;
    bool play() override;
    void stop() override;
    bool isPlaying() const override;
    double duration() const override { return duration_; }

private:
    std::weak_ptr<Desktop> desktop_;
    const std::string path_;
    const double duration_;
    std::atomic<float> volume_{1};
    mutable std::mutex mutex_;
    bool playing_ = false;
    double end_ = 0;  // process clock
};

}  // namespace sim
