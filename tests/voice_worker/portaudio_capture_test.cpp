#include "voice_worker/support/serve_harness.h"
#include "voice_worker/support/worker_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesra::voice::test {
namespace {

// Real capture through PortAudio, without a sound card: ALSA's file plugin, configured in the worker's own
// ~/.asoundrc, feeds the default capture device from a raw file of float samples (the format PortAudio
// opens). The device stays silent after the file.
TEST(PortAudioCapture, ATakeRecordsFromTheDefaultAlsaDevice) {
    QTemporaryDir scratch;
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // The stand-in engine's words, at the rate PortAudio gives ALSA's default device.
    const int rate = 44100;
    const std::vector<float> audio = concat({tone(440, 0.4, rate), silence(0.3, rate), tone(880, 0.4, rate)});
    QFile raw(scratch.filePath(QStringLiteral("microphone.raw")));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(reinterpret_cast<const char*>(audio.data()), qint64(audio.size() * sizeof(float)));
    raw.close();
    QFile asoundrc(home + QStringLiteral("/.asoundrc"));
    ASSERT_TRUE(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n  infile \"" +
                   QFile::encodeName(raw.fileName()) + "\"\n  format \"raw\"\n}\n");
    asoundrc.close();

    WorkerRoot root(scratch.filePath(QStringLiteral("root")), QStringLiteral("tesra-voice"));
    root.ship(QStringLiteral("tones.transcribe"), kToneModel);
    root.shipFromBuild(QStringLiteral("punct_cap_seg_en.onnx"));
    root.shipFromBuild(QStringLiteral("spe_32k_lc_en.model"));
    root.writeManifest(QStringLiteral("https://127.0.0.1:9/unused"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    WorkerProcess worker(root.program(), {"--models", scratch.filePath(QStringLiteral("m"))}, environment);

    const json::Value ready = worker.waitFor("ready");
    ASSERT_FALSE(ready.isNull());
    const json::Array devices = ready.value("devices").toArray();
    const bool alsaDefault = std::any_of(devices.begin(), devices.end(), [](const json::Value& d) {
        return d.value("name") == json::Value("default (ALSA)");
    });
    if (!alsaDefault) GTEST_SKIP() << "PortAudio lists no ALSA default device here";
    EXPECT_EQ(devices.first(), json::Value(json::Object{{"id", nullptr}, {"name", "System default microphone"}}));

    worker.send(json::Object{{"op", "start"}, {"id", "mic"}, {"device", nullptr}});
    ASSERT_FALSE(worker.waitFor("audio_started").isNull());
    // The device outruns real time on an idle machine but not on a loaded one: stop only once the level
    // reports hold every sample of the file.
    const double fileSeconds = double(audio.size()) / rate;
    ASSERT_FALSE(
        worker
            .waitFor("level",
                     [&](const json::Value& level) { return level.value("seconds").toDouble() > fileSeconds + 0.1; })
            .isNull());
    worker.send(json::Object{{"op", "stop"}, {"id", "mic"}});
    const json::Value result = worker.waitFor("result");
    ASSERT_FALSE(result.isNull());
    EXPECT_TRUE(result.value("raw").stringOr().startsWith(QStringLiteral("one three")))
        << result.value("raw").stringOr().toStdString();
    ASSERT_FALSE(worker.waitFor("idle").isNull());
    worker.send(json::Object{{"op", "shutdown"}});
    EXPECT_EQ(worker.exitCode(), 0);
}

} // namespace
} // namespace tesra::voice::test
