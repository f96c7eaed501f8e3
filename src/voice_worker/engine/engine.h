#pragma once

#include "util/json/json_value.h"
#include "voice_worker/engine/recognizer.h"
#include "voice_worker/text/punctuator.h"

#include <QList>
#include <QString>

#include <memory>
#include <span>
#include <stdexcept>

namespace tesra::voice {

struct Manifest;

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One recognised phrase.
struct Segment {
    QString raw;              // trimmed; "" when the speech gate found no speech
    qint64 durationMs = 0;    // length at 16 kHz
    qint64 recognitionMs = 0; // conversion, resampling and recognition
};

// Turns phrases of captured audio into text and the recognised phrases of a take into its transcription
// record. Used by one thread at a time.
class Engine {
public:
    static constexpr int kRate = 16000;
    static constexpr double kMaxPhraseSeconds = 60.1;

    // `punctuator` may be null: finishing then skips punctuation.
    Engine(std::unique_ptr<Recognizer> recognizer, std::unique_ptr<Punctuator> punctuator, QString modelVersion);
    ~Engine();

    // The recogniser named by the manifest's first file in the model folder, through the native library of
    // the resource root, and the punctuator of the model folder. Throws EngineError, RecognizerError or
    // PunctError.
    [[nodiscard]] static std::unique_ptr<Engine> load(const QString& modelFolder, const Manifest& manifest,
                                                      const QString& resourceRoot, int threads = 4);

    // Interleaved samples of `channels` channels at `rate`. Throws EngineError("Invalid or oversized audio").
    [[nodiscard]] Segment recognize(std::span<const float> samples, int rate, int channels = 1);

    // The transcription record: "text", "raw", "duration_ms", "processing_ms", "recognition_ms",
    // "formatting_ms", "model", "applied_rules", "warning", in that order.
    [[nodiscard]] json::Object finish(const QList<Segment>& segments, const json::Object& settings,
                                      const QString& app = {});

    [[nodiscard]] json::Object transcribe(std::span<const float> samples, int rate, int channels,
                                          const json::Object& settings, const QString& app = {});

    // Closes the decoder, then the model. Safe to call twice.
    void close();

private:
    std::unique_ptr<Recognizer> m_recognizer;
    std::unique_ptr<Punctuator> m_punctuator;
    QString m_version;
};

// Whole milliseconds, halves to even.
[[nodiscard]] qint64 roundedMs(double milliseconds);

} // namespace tesra::voice
