#pragma once

#include <QString>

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

} // namespace tesra::voice
