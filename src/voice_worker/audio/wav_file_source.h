#pragma once

#include "voice_worker/audio/audio_source.h"

#include <QStringList>

namespace tesra::voice {

// Audio files standing in for microphones, for the worker's test build: each file is one input device named
// after it, the system default is the first, and a take plays its file in 20 ms blocks at `speed` times
// real time (0: as fast as possible), then delivers nothing until it is stopped, like a silent microphone
// that stays connected.
class WavFileSource final : public AudioSource {
public:
    WavFileSource(QStringList files, double speed) : m_files(std::move(files)), m_speed(speed) {}

    QList<InputDevice> inputDevices() override;
    int sampleRate(std::optional<int> device) override;
    std::unique_ptr<AudioStream> open(std::optional<int> device, int rate, CaptureCallback callback) override;

private:
    [[nodiscard]] QString fileFor(std::optional<int> device) const;

    QStringList m_files;
    double m_speed;
};

} // namespace tesra::voice
