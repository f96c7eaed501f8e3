#pragma once

#include <QString>

#include <span>
#include <stdexcept>
#include <vector>

namespace tesra::voice {

// A whole audio file as 32-bit float samples at its own rate, channels interleaved: any format libsndfile
// reads.
struct AudioFile {
    std::vector<float> samples;
    int channels = 1;
    int rate = 0;

    // Throws std::runtime_error when the file cannot be read.
    [[nodiscard]] static AudioFile read(const QString& path);
    // The channels averaged.
    [[nodiscard]] std::vector<float> mono() const;
};

// Interleaved frames of `channels` samples each, averaged to one channel.
[[nodiscard]] std::vector<float> averageChannels(std::span<const float> interleaved, int channels);

} // namespace tesra::voice
