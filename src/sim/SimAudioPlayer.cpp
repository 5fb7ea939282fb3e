/*
 * Keeps one player's volume and its play state: play() marks it playing until the process clock
 * passes play time plus duration, then records the path on the desktop; isPlaying() checks that
 * end time.
 */
#include "sim/SimAudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "kit/Clock.h"
#include "sim/Desktop.h"

namespace sim {

SimAudioPlayer::SimAudioPlayer(std::weak_ptr<Desktop> desktop, std::string path, double duration)
    : desktop_(std::move(desktop)), path_(std::move(path)), duration_(duration) {}

void SimAudioPlayer::setVolume(float volume) {
    // NaN becomes 0; any other value is clamped, so 1.5 gives 1.
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

float SimAudioPlayer::volume() const { return volume_; }

bool SimAudioPlayer::play() {
    {
        std::lock_guard l(mutex_);
        playing_ = true;
        end_ = kit::now() + duration_;
    }
    // The player's mutex is released first. With the desktop gone, play() still succeeds but
    // records nothing.
    if (auto d = desktop_.lock()) {
        auto l = d->lock();
        Desktop::Recorded::append(d->recorded().played, path_);
    }
    return true;
}

void SimAudioPlayer::stop() {
    std::lock_guard l(mutex_);
    playing_ = false;
}

bool SimAudioPlayer::isPlaying() const {
    std::lock_guard l(mutex_);
    return playing_ && kit::now() < end_;
}

}  // namespace sim
