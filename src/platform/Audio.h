#pragma once
// Sound output: players made from sound files (WAV, AIFF, MP3), and the
// system beep.
//
// Threads: makePlayer() and beep() on any thread. A player's calls may come
// from any thread (a restore sound is started from a background queue);
// playback runs on the audio system's own time (the process clock on the
// simulated desktop) and never blocks the caller.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Result.h"

namespace platform {

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;

    // 0 (silent) to 1; values outside are clamped. 1 at creation.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    // Starts playing from the beginning (again, when it is playing). False
    // when it cannot play.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // True from play() until the sound has ended or stop().
    virtual bool isPlaying() const = 0;
    // Seconds.
    virtual double duration() const = 0;
};

// The largest sound file a player is made from.
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t(32) << 20;

class Audio {
public:
    virtual ~Audio() = default;

    // A player for the sound file at a path (a file on this machine), decoded
    // ahead so that play() starts at once; fails with a readable reason when
    // the file cannot be opened or decoded. Only a regular file of at most
    // kMaxSoundFileBytes is read (opened without blocking): a pipe, a folder
    // or a device under the path fails at once.
    virtual Result<std::shared_ptr<AudioPlayer>> makePlayer(const std::string& path) = 0;

    // The system's alert sound.
    virtual void beep() = 0;
};

}  // namespace platform
