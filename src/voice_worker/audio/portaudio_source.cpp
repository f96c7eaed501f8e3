/*
 * Captures mono float audio through PortAudio's callback interface and lists the devices that can
 * record. PortAudioSource starts the library and refuses rates and streams if that failed; open()
 * checks the device, builds a PortAudioStream and starts it. From then on PortAudio calls onBuffer
 * on its own thread, which hands each block to the capture callback, whose result decides whether
 * the stream goes on. Streams must be destroyed before the source, because its destructor
 * terminates the library.
 */
#include "voice_worker/audio/portaudio_source.h"

#include <portaudio.h>

namespace tesra::voice {

namespace {

class PortAudioStream final : public AudioStream {
public:
    explicit PortAudioStream(CaptureCallback callback) : m_callback(std::move(callback)) {}
    ~PortAudioStream() override {
        // Closing a running stream aborts it first, so no callback can reach this object once its
        // members are gone.
        if (m_stream) Pa_CloseStream(m_stream);
    }

    void open(PaDeviceIndex device, int rate) {
        PaStreamParameters input{};
        input.device = device;
        // With one channel a frame is one sample, which lets onBuffer use the frame count as the
        // span length.
        input.channelCount = 1;
        input.sampleFormat = paFloat32;
        input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
        PaError err = Pa_OpenStream(&m_stream, &input, nullptr, rate, paFramesPerBufferUnspecified, paNoFlag,
                                    &PortAudioStream::onBuffer, this);
        if (err != paNoError) {
            // Keeps the destructor from closing a stream that never opened.
            m_stream = nullptr;
            throw AudioError(Pa_GetErrorText(err));
        }
        err = Pa_StartStream(m_stream);
        if (err != paNoError) throw AudioError(Pa_GetErrorText(err)); // the destructor closes it
    }

    bool isActive() const override { return m_stream && Pa_IsStreamActive(m_stream) == 1; }

    void stop() override {
        // A stream that ended through paComplete is inactive but not yet stopped, so it still goes
        // through Pa_StopStream.
        if (!m_stream || Pa_IsStreamStopped(m_stream) == 1) return;
        const PaError err = Pa_StopStream(m_stream);
        if (err != paNoError) throw AudioError(Pa_GetErrorText(err));
    }

private:
    static int onBuffer(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* self) {
        QStringList status;
        if (flags & paInputOverflow) status.append(QStringLiteral("input overflow"));
        if (flags & paInputUnderflow) status.append(QStringLiteral("input underflow"));
        const auto* samples = static_cast<const float*>(input);
        // A null buffer becomes an empty block, so the status flags still reach the callback.
        const std::span<const float> block =
            samples ? std::span<const float>(samples, frames) : std::span<const float>();
        // paComplete ends the stream from inside the callback; isActive() then turns false without
        // a call to stop().
        return static_cast<PortAudioStream*>(self)->m_callback(block, status) ? paContinue : paComplete;
    }

    CaptureCallback m_callback;
    PaStream* m_stream = nullptr;
};

PaDeviceIndex inputDevice(std::optional<int> device) {
    const PaDeviceIndex index = device ? PaDeviceIndex(*device) : Pa_GetDefaultInputDevice();
    // Pa_GetDefaultInputDevice returns paNoDevice, a negative value, when there is no default, so
    // that case fails here too.
    if (index < 0 || index >= Pa_GetDeviceCount()) throw AudioError("no such input device");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info || info->maxInputChannels < 1) throw AudioError("the device has no input");
    return index;
}

} // namespace

PortAudioSource::PortAudioSource() { m_initialised = Pa_Initialize() == paNoError; }

PortAudioSource::~PortAudioSource() {
    // Pa_Terminate may only be paired with a Pa_Initialize that succeeded.
    if (m_initialised) Pa_Terminate();
}

QList<InputDevice> PortAudioSource::inputDevices() {
    QList<InputDevice> devices;
    if (!m_initialised) return devices;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxInputChannels < 1) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        // The id is PortAudio's own index, not the list position: if device 0 only plays and
        // device 1 records, the first entry has id 1, which open() accepts as is.
        devices.append({int(i), QStringLiteral("%1 (%2)").arg(QString::fromUtf8(info->name),
                                                              QString::fromUtf8(api ? api->name : ""))});
    }
    return devices;
}

int PortAudioSource::sampleRate(std::optional<int> device) {
    if (!m_initialised) throw AudioError("the audio system did not start");
    return int(Pa_GetDeviceInfo(inputDevice(device))->defaultSampleRate);
}

std::unique_ptr<AudioStream> PortAudioSource::open(std::optional<int> device, int rate, CaptureCallback callback) {
    if (!m_initialised) throw AudioError("the audio system did not start");
    // Allocated before opening because PortAudio keeps the object's address for onBuffer; if
    // open() throws, the unique_ptr destroys the stream.
    auto stream = std::make_unique<PortAudioStream>(std::move(callback));
    stream->open(inputDevice(device), rate);
    return stream;
}

} // namespace tesra::voice
