#pragma once

#include "voice_worker/engine/recognizer.h"

#include <QString>

#include <memory>

namespace tesra::voice {

// The native speech library (our libtranscribe, whose model file chooses the engine), reached through its C
// interface: load a model for the CPU, open a decoder, run it on 16 kHz samples, close both.
class TranscribeLibrary {
public:
    // The library file inside the native folder of the worker's resource root: "native" under the root, or,
    // when that is missing, the first of ".build/native" and ".build/bin/Release" that exists.
    [[nodiscard]] static QString locate(const QString& resourceRoot);

    // Sets TRANSCRIBE_LIBRARY to the located file, loads the library from there, then the model file and a
    // decoder with `threads` threads. Throws RecognizerError.
    [[nodiscard]] static std::unique_ptr<Recognizer> open(const QString& resourceRoot, const QString& modelFile,
                                                          int threads = 4);
};

} // namespace tesra::voice
