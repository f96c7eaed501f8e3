/*
 * Turns captured phrases into a transcription record. recognize() checks one phrase, brings it to
 * 16 kHz mono and runs the recogniser if the speech gate passes it. finish() joins the texts of a
 * take's segments, runs the text finisher over them and adds up the timings; transcribe() does
 * both for a single phrase. load() builds the engine from a model folder, and after close()
 * recognize() throws.
 */
#include "voice_worker/engine/engine.h"

#include "voice_worker/audio/audio_file.h"
#include "voice_worker/engine/resampler.h"
#include "voice_worker/engine/speech_gate.h"
#include "voice_worker/engine/transcribe_library.h"
#include "voice_worker/models/manifest.h"
#include "voice_worker/text/punctuator.h"
#include "voice_worker/text/text_finisher.h"

#include <QDir>
#include <QElapsedTimer>

#include <cmath>

namespace tesra::voice {

qint64 roundedMs(double milliseconds) { return qint64(std::nearbyint(milliseconds)); }

namespace {

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

Engine::Engine(std::unique_ptr<Recognizer> recognizer, std::unique_ptr<Punctuator> punctuator, QString modelVersion)
    : m_recognizer(std::move(recognizer)), m_punctuator(std::move(punctuator)), m_version(std::move(modelVersion)) {}

Engine::~Engine() { close(); }

std::unique_ptr<Engine> Engine::load(const QString& modelFolder, const Manifest& manifest, const QString& resourceRoot,
                                     int threads) {
    if (manifest.files.isEmpty()) throw EngineError("the model manifest names no recognition model");
    // Only the manifest's first file is used as the recognition model, so the order of its entries
    // matters.
    const QString modelFile = QDir(modelFolder).filePath(manifest.files.first().name);
    std::unique_ptr<Recognizer> recognizer = TranscribeLibrary::open(resourceRoot, modelFile, threads);
    // On a failure here the recogniser is closed on the way out, decoder before model.
    std::unique_ptr<Punctuator> punctuator = Punctuator::load(modelFolder, threads);
    return std::make_unique<Engine>(std::move(recognizer), std::move(punctuator), manifest.version);
}

Segment Engine::recognize(std::span<const float> samples, int rate, int channels) {
    QElapsedTimer timer;
    timer.start();
    if (!m_recognizer) throw EngineError("engine is closed");
    // The channel test comes first so the remainder never divides by zero. A stereo buffer of 961
    // samples is rejected because its last frame is incomplete.
    if (channels <= 0 || rate <= 0 || samples.size() % std::size_t(channels) != 0)
        throw EngineError("Invalid or oversized audio");
    std::vector<float> mono = averageChannels(samples, channels);
    for (const float s : mono)
        if (!std::isfinite(s)) throw EngineError("Invalid or oversized audio");
    // Measured in frames at the source rate, before the cost of resampling: at 16000 Hz the limit
    // is about 961600 frames.
    if (double(mono.size()) > kMaxPhraseSeconds * rate) throw EngineError("Invalid or oversized audio");
    if (rate != kRate) mono = Resampler::resample(mono, rate, kRate);

    Segment segment;
    // Without speech the recogniser is not run and raw stays empty, but the segment still carries
    // its duration and time spent.
    if (SpeechGate::isSpeech(mono)) segment.raw = m_recognizer->run(mono).trimmed();
    // mono is at kRate by now, so 48000 samples give 3000 ms whatever the input rate was.
    segment.durationMs = roundedMs(double(mono.size()) * 1000.0 / kRate);
    segment.recognitionMs = roundedMs(elapsedMs(timer));
    return segment;
}

json::Object Engine::finish(const QList<Segment>& segments, const json::Object& settings, const QString& app) {
    QElapsedTimer timer;
    timer.start();
    QStringList parts;
    qint64 recognitionMs = 0;
    qint64 durationMs = 0;
    for (const Segment& segment : segments) {
        // Skipping empty texts avoids double spaces: "a", "" and "b" join to "a b". Their times
        // still count in the sums.
        if (!segment.raw.isEmpty()) parts.append(segment.raw);
        recognitionMs += segment.recognitionMs;
        durationMs += segment.durationMs;
    }
    const QString raw = parts.join(QLatin1Char(' '));
    const FinishedText finished = finishText(raw, settings, m_punctuator.get(), app);
    const qint64 formattingMs = roundedMs(elapsedMs(timer));

    json::Array applied;
    for (const int index : finished.appliedRules)
        applied.append(index);
    return json::Object{{QStringLiteral("text"), finished.text},
                        {QStringLiteral("raw"), raw},
                        {QStringLiteral("duration_ms"), durationMs},
                        {QStringLiteral("processing_ms"), recognitionMs + formattingMs},
                        {QStringLiteral("recognition_ms"), recognitionMs},
                        {QStringLiteral("formatting_ms"), formattingMs},
                        {QStringLiteral("model"), m_version},
                        {QStringLiteral("applied_rules"), applied},
                        {QStringLiteral("warning"), finished.warning}};
}

json::Object Engine::transcribe(std::span<const float> samples, int rate, int channels, const json::Object& settings,
                                const QString& app) {
    return finish({recognize(samples, rate, channels)}, settings, app);
}

void Engine::close() {
    // The recogniser closes its decoder before its model.
    m_recognizer.reset();
    m_punctuator.reset();
}

} // namespace tesra::voice
