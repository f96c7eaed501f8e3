#pragma once

#include "voice_worker/audio/audio_source.h"

namespace tesra::voice {

// The microphone through PortAudio: its device list and callback input streams. PortAudio stays
// initialised while this object lives.
class PortAudioSource final : public AudioSource {
public:
    PortAudioSource();
    ~PortAudioSource() override;
    PortAudioSource(const PortAudioSource&) = delete;
    PortAudioSource& operator=(const PortAudioSource&) = delete;

    QList<InputDevice> inputDevices() override;
    int sampleRate(std::optional<int> device) override;
    std::unique_ptr<AudioStream> open(std::optional<int> device, int rate, CaptureCallback callback) override;

private:
    bool m_initialised = false;
};

} // namespace tesra::voice
