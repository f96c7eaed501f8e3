#include "voice_worker/support/worker_process.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesra::voice::test {
namespace {

const QStringList kDigits = {"zero", "oh", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

int digitWords(const QString& text) {
    int count = 0;
    for (const QString& word : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        count += kDigits.contains(word) ? 1 : 0;
    return count;
}

// Real speech end to end: espeak-ng says digits at 22.05 kHz, PocketSphinx with a digits grammar hears them.
// The check is loose (synthetic speech, a small recogniser): most digits come back as digit words.
class Speech : public testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            GTEST_SKIP() << "espeak-ng is not installed (scripts/setup installs it)";
        m_wav = m_scratch.filePath(QStringLiteral("digits.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"), {"-w", m_wav, "one two three four five six"});
        ASSERT_TRUE(espeak.waitForFinished(60000) && espeak.exitCode() == 0);

        m_root.emplace(m_scratch.filePath(QStringLiteral("root")));
        m_root->ship(QStringLiteral("digits.transcribe"),
                     "engine pocketsphinx\nhmm /usr/share/pocketsphinx/model/en-us/en-us\n"
                     "dict /usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict\njsgf digits.gram\n");
        m_root->ship(QStringLiteral("digits.gram"),
                     "#JSGF V1.0;\ngrammar digits;\npublic <digits> = <digit>+;\n<digit> = zero | oh | one | two | "
                     "three | four | five | six | seven | eight | nine;\n");
        m_root->shipFromBuild(QStringLiteral("punct_cap_seg_en.onnx"));
        m_root->shipFromBuild(QStringLiteral("spe_32k_lc_en.model"));
        m_root->writeManifest(QStringLiteral("https://127.0.0.1:9/unused"));
    }

    QString models() const { return m_scratch.filePath(QStringLiteral("voice-models")); }

    QTemporaryDir m_scratch;
    QString m_wav;
    std::optional<WorkerRoot> m_root;
};

TEST_F(Speech, TranscribeFileHearsTheDigits) {
    WorkerProcess worker(m_root->program(), {"--models", models(), "--transcribe-file", m_wav});
    const json::Value result = worker.waitFor("result");
    ASSERT_EQ(worker.exitCode(), 0);
    EXPECT_EQ(result.value("file"), json::Value("digits.wav"));
    EXPECT_EQ(result.value("model"), json::Value("test-set"));
    EXPECT_GE(digitWords(result.value("raw").stringOr()), 4) << result.value("raw").stringOr().toStdString();
    EXPECT_FALSE(result.value("text").stringOr().isEmpty());
}

TEST_F(Speech, ATakeOfTheTestBuildHearsTheDigits) {
    WorkerProcess worker(m_root->program(), {"--models", models(), "--audio", m_wav, "--audio-speed", "0"});
    const json::Value ready = worker.waitFor("ready");
    ASSERT_FALSE(ready.isNull());
    EXPECT_EQ(ready.value("devices").at(1).value("name"), json::Value("digits.wav (audio file)"));
    worker.send(json::Object{{"op", "start"}, {"id", "take"}, {"device", nullptr}, {"app", ""}});
    ASSERT_FALSE(worker.waitFor("audio_started").isNull());
    // The whole file has been captured once a level event counts all of it.
    const double seconds = double(QFileInfo(m_wav).size() - 44) / 2 / 22050;
    ASSERT_FALSE(
        worker.waitFor("level", [&](const json::Value& v) { return v.value("seconds").doubleOr(0) >= seconds - 0.05; })
            .isNull());
    worker.send(json::Object{{"op", "stop"}, {"id", "take"}});
    const json::Value result = worker.waitFor("result");
    ASSERT_FALSE(result.isNull());
    EXPECT_GE(digitWords(result.value("raw").stringOr()), 4) << result.value("raw").stringOr().toStdString();
    ASSERT_FALSE(worker.waitFor("idle").isNull());
    worker.send(json::Object{{"op", "shutdown"}});
    EXPECT_EQ(worker.exitCode(), 0);
}

TEST(WorkerProgram, CommandLineAndManifestErrorsEndItBeforeAnyOutput) {
    QTemporaryDir scratch;
    WorkerRoot root(scratch.filePath(QStringLiteral("root")));
    struct Case {
        const char* name;
        QStringList args;
        int status;
    };
    for (const Case& c : {Case{"no --models", {}, 2}, Case{"--models without a folder", {"--models"}, 2},
                          Case{"an unknown option", {"--models", "m", "--fast"}, 2},
                          Case{"no models.json", {"--models", scratch.filePath("m")}, 1}}) {
        SCOPED_TRACE(c.name);
        WorkerProcess worker(root.program(), c.args);
        EXPECT_EQ(worker.exitCode(), c.status);
        EXPECT_TRUE(worker.lines().isEmpty());
    }
}

// The app keeps the worker's input open; a shutdown still ends it at once, although its reader thread is
// blocked reading that input.
TEST(WorkerProgram, ShutdownEndsItWhileItsInputStaysOpen) {
    QTemporaryDir scratch;
    WorkerRoot root(scratch.filePath(QStringLiteral("root")));
    root.ship(QStringLiteral("tones.transcribe"), "engine standin\ntone 440 one\n");
    root.shipFromBuild(QStringLiteral("punct_cap_seg_en.onnx"));
    root.shipFromBuild(QStringLiteral("spe_32k_lc_en.model"));
    root.writeManifest(QStringLiteral("https://127.0.0.1:9/unused"));
    WorkerProcess worker(root.program(), {"--models", scratch.filePath(QStringLiteral("m"))});
    ASSERT_FALSE(worker.waitFor("ready").isNull());
    worker.send(json::Object{{"op", "shutdown"}});
    EXPECT_EQ(worker.exitCode(), 0);

    // The fatal error ends it with status 0 too.
    WorkerProcess fatal(root.program(), {"--models", scratch.filePath(QStringLiteral("m"))});
    ASSERT_FALSE(fatal.waitFor("ready").isNull());
    fatal.send(json::Array{1});
    EXPECT_FALSE(fatal.waitFor("error").isNull());
    EXPECT_EQ(fatal.exitCode(), 0);
}

// Real capture through PortAudio needs a sound server the test can feed: Debian's PortAudio speaks ALSA (and
// JACK), so it reaches a PulseAudio daemon with a pipe source only through ALSA's pulse plugin.
TEST(WorkerProgram, CapturesThroughPortAudioFromAPulseAudioPipeSource) {
    GTEST_SKIP() << "needs a PulseAudio daemon (pulseaudio) and ALSA's pulse plugin (libasound2-plugins) so that "
                    "PortAudio can capture from its pipe source; the plugin is not among this build's packages";
}

} // namespace
} // namespace tesra::voice::test
