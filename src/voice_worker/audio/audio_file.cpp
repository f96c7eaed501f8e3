/*
 * Loads a whole sound file into memory as interleaved floats through libsndfile, and averages
 * interleaved channels down to one.
 */
#include "voice_worker/audio/audio_file.h"

#include <QFile>

#include <sndfile.h>

namespace tesra::voice {

AudioFile AudioFile::read(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // With no handle to ask, a null argument gets the error of the failed open.
    if (!file) throw std::runtime_error("cannot read audio file " + path.toStdString() + ": " + sf_strerror(nullptr));
    AudioFile audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (got < 0 || audio.channels <= 0) throw std::runtime_error("cannot read audio file " + path.toStdString());
    // Keeps only the frames really read: if a stereo header promises 1000 and 990 arrive, 2000
    // floats shrink to 1980.
    audio.samples.resize(std::size_t(got) * std::size_t(info.channels));
    return audio;
}

std::vector<float> AudioFile::mono() const { return averageChannels(samples, channels); }

std::vector<float> averageChannels(std::span<const float> interleaved, int channels) {
    if (channels == 1) return {interleaved.begin(), interleaved.end()};
    // The division rounds down, so a last frame with samples missing is dropped.
    std::vector<float> out(interleaved.size() / std::size_t(channels));
    for (std::size_t f = 0; f < out.size(); ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[f * std::size_t(channels) + std::size_t(c)];
        out[f] = float(sum / channels);
    }
    return out;
}

} // namespace tesra::voice
