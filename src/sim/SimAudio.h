#pragma once
// Sound output of the simulated desktop: players that "play" on the process
// clock. A file is opened and decoded with libsndfile when its player is
// made (so a broken file fails there); play() records the file in
// Desktop::recorded().played and the player is playing until its duration
// has passed on the clock or stop().

#include <memory>
#include <string>
#include <string_view>

#include "platform/Audio.h"

namespace sim {

class Desktop;

class SimAudio final : public platform::Audio {
public:
    explicit SimAudio(std::shared_ptr<Desktop> desktop);

    platform::Result<std::shared_ptr<platform::AudioPlayer>> makePlayer(const std::string& path) override;
    void beep() override;

    // The duration of a sound file in seconds, or the reason it cannot be
    // read or decoded (a regular file of at most kMaxSoundFileBytes only).
    static platform::Result<double> decodeDuration(const std::string& path);
    // The same for a sound file's bytes; `path` names it in the reason.
    static platform::Result<double> decodeDurationOfData(std::string_view bytes, const std::string& path);

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
