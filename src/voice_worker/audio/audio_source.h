#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace tesra::voice {

struct InputDevice {
    std::optional<int> index; // none: the system default
    QString name;
    friend bool operator==(const InputDevice&, const InputDevice&) = default;
};

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called on the audio system's thread for every captured buffer of mono 32-bit float samples, with the
// status flags the audio system raised for it (overflow, underflow) as text. Returning false asks the
// stream to stop after this buffer.
using CaptureCallback = std::function<bool(std::span<const float> samples, const QStringList& status)>;

// An open, started capture stream; destroying it closes it.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // False once the stream stopped, by a stop() or by itself (a device that went away, a callback that
    // asked to stop).
    [[nodiscard]] virtual bool isActive() const = 0;
    // Throws AudioError when the audio system refuses; the stream must still be closed after it.
    virtual void stop() = 0;
};

// The microphone side of the audio system.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Every device with at least one input channel, in the audio system's order, named
    // "device name (host API name)".
    [[nodiscard]] virtual QList<InputDevice> inputDevices() = 0;
    // The device's default sample rate, truncated; the default input device when none is given. Throws
    // AudioError for a device that does not exist or has no input.
    [[nodiscard]] virtual int sampleRate(std::optional<int> device) = 0;
    // Opens a one-channel float stream at the rate and starts it. Throws AudioError.
    [[nodiscard]] virtual std::unique_ptr<AudioStream> open(std::optional<int> device, int rate,
                                                            CaptureCallback callback) = 0;
};

} // namespace tesra::voice
