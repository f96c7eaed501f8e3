#pragma once

#include <QString>

#include <span>
#include <stdexcept>

namespace tesra::voice {

class RecognizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The speech recogniser behind the engine: 16 kHz mono samples in, the transcript out. Used by one thread at
// a time. Throws RecognizerError.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    [[nodiscard]] virtual QString run(std::span<const float> samples16k) = 0;
};

} // namespace tesra::voice
