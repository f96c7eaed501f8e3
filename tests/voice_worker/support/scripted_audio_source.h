#pragma once

#include "voice_worker/audio/audio_source.h"

#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

namespace tesra::voice::test {

// An audio system the test drives: its devices and rates are set up front, and the test plays the audio
// thread, delivering blocks (with status flags) to the open stream and ending it when a device goes away.
class ScriptedAudioSource final : public AudioSource {
public:
    struct Device {
        QString name;
        int rate = 16000;
    };
    QList<Device> devices{{QStringLiteral("Test mic (Scripted)"), 16000}};
    int defaultDevice = 0;
    bool failOpen = false;

    QList<InputDevice> inputDevices() override {
        QList<InputDevice> out;
        for (int i = 0; i < devices.size(); ++i)
            out.append({i, devices[i].name});
        return out;
    }

    int sampleRate(std::optional<int> device) override {
        const int index = device.value_or(defaultDevice);
        if (index < 0 || index >= devices.size()) throw AudioError("no such device");
        return devices[index].rate;
    }

    std::unique_ptr<AudioStream> open(std::optional<int> device, int, CaptureCallback callback) override {
        if (failOpen) throw AudioError("refused");
        const std::lock_guard guard(m_lock);
        m_opened = device.value_or(defaultDevice);
        m_state = std::make_shared<State>();
        m_state->callback = std::move(callback);
        ++m_opens;
        return std::make_unique<Stream>(m_state);
    }

    // Delivers one block as the audio thread would; false when no stream is open or it has stopped.
    bool deliver(std::vector<float> samples, QStringList status = {}) {
        std::shared_ptr<State> state = current();
        if (!state) return false;
        const std::lock_guard guard(state->lock);
        if (!state->active) return false;
        if (!state->callback(samples, status)) state->active = false;
        return true;
    }

    // The device went away: the stream stops by itself.
    void endStream() {
        if (std::shared_ptr<State> state = current()) {
            const std::lock_guard guard(state->lock);
            state->active = false;
        }
    }

    [[nodiscard]] int opens() const { return m_opens; }
    [[nodiscard]] int openedDevice() const { return m_opened; }
    [[nodiscard]] bool streamOpen() {
        std::shared_ptr<State> state = current();
        return state && !state->closed;
    }

private:
    struct State {
        std::mutex lock;
        CaptureCallback callback;
        bool active = true;
        std::atomic<bool> closed{false};
    };

    class Stream final : public AudioStream {
    public:
        explicit Stream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        ~Stream() override { m_state->closed = true; }
        bool isActive() const override {
            const std::lock_guard guard(m_state->lock);
            return m_state->active;
        }
        void stop() override {
            const std::lock_guard guard(m_state->lock);
            m_state->active = false;
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> current() {
        const std::lock_guard guard(m_lock);
        return m_state;
    }

    std::mutex m_lock;
    std::shared_ptr<State> m_state;
    std::atomic<int> m_opens{0};
    std::atomic<int> m_opened{-1};
};

} // namespace tesra::voice::test
