/*
 * Measures a sound file's duration for the simulated desktop by reading its bytes, with a size
 * cap, and decoding them fully through libsndfile's virtual I/O over memory. makePlayer builds a
 * player only when that decode succeeds and passes it the measured duration. beep only counts
 * beeps in the desktop's record, under the desktop's lock.
 */
#include "sim/SimAudio.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/RegularFile.h"
#include "sim/Desktop.h"
#include "sim/SimAudioPlayer.h"

namespace sim {

namespace {

// A sound file's bytes in memory, read by libsndfile through its virtual I/O.
struct SimAudioMemory {
    std::string_view bytes;
    sf_count_t offset;
};

sf_count_t simAudioLength(void* user) { return sf_count_t(static_cast<SimAudioMemory*>(user)->bytes.size()); }

// The base follows whence; the offset is then bounded so the result stays within 0..size. Example:
// size 100, SEEK_END with -10 gives 90, while +5 returns -1.
sf_count_t simAudioSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<SimAudioMemory*>(user);
    const sf_count_t size = sf_count_t(m->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    // Offsets stay within the data (and never overflow).
    if (offset < -base || offset > size - base) return -1;
    m->offset = base + offset;
    return m->offset;
}

sf_count_t simAudioRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<SimAudioMemory*>(user);
    const sf_count_t size = sf_count_t(m->bytes.size());
    // Returning 0 at the end of the data is what ends libsndfile's reading.
    if (count <= 0 || m->offset >= size) return 0;
    const sf_count_t n = std::min(count, size - m->offset);
    std::memcpy(ptr, m->bytes.data() + m->offset, std::size_t(n));
    m->offset += n;
    return n;
}

// The file is only opened with SFM_READ, so this reports that nothing was written.
sf_count_t simAudioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t simAudioTell(void* user) { return static_cast<SimAudioMemory*>(user)->offset; }

}  // namespace

SimAudio::SimAudio(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

platform::Result<double> SimAudio::decodeDuration(const std::string& path) {
    const kit::RegularFile data = kit::readRegularFile(path, platform::kMaxSoundFileBytes);
    if (!data) return platform::Result<double>::failure(path + ": " + data.error);
    // Decoded from the bytes read: libsndfile never opens the path itself.
    return decodeDurationOfData(data.bytes, path);
}

platform::Result<double> SimAudio::decodeDurationOfData(std::string_view bytes, const std::string& path) {
    SimAudioMemory memory{bytes, 0};
    SF_VIRTUAL_IO io{simAudioLength, simAudioSeek, simAudioRead, simAudioWrite, simAudioTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return platform::Result<double>::failure(path + ": " + sf_strerror(nullptr));
    // These checks keep a zero sample rate out of the division and a zero channel count out of the
    // buffer size.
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
    // A read count of 0 or less means either the end of the data or a failure, so the error state
    // is checked after the loop. The message is taken before sf_close releases the handle.
    bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    std::string error = failed ? sf_strerror(file) : "";
    sf_close(file);
    if (failed) return platform::Result<double>::failure(path + ": " + error);
    // Example: 88200 frames at 44100 Hz give 2.0 seconds.
    return double(total) / double(info.samplerate);
}

platform::Result<std::shared_ptr<platform::AudioPlayer>> SimAudio::makePlayer(const std::string& path) {
    auto duration = decodeDuration(path);
    if (!duration) return platform::Result<std::shared_ptr<platform::AudioPlayer>>::failure(duration.error());
    return std::shared_ptr<platform::AudioPlayer>(std::make_shared<SimAudioPlayer>(desktop_, path, *duration));
}

void SimAudio::beep() {
    // The lock is held while the shared record is changed.
    auto l = desktop_->lock();
    ++desktop_->recorded().beeps;
}

}  // namespace sim
