/*
 * Checks the recorder's device list, its ten-minute limit, the state a take keeps and how failures
 * show. A ScriptedAudioSource takes the place of the sound card: a test sets its devices, starts
 * the recorder and pushes blocks in with deliver(). What arrived is then read back as frames,
 * level, blocks and warnings, either while the take runs or from what stop() returns.
 */
#include "voice_worker/audio/recorder.h"
#include "voice_worker/support/scripted_audio_source.h"

#include <gtest/gtest.h>

namespace tesra::voice::test {
namespace {

TEST(Recorder, TheDeviceListStartsWithTheSystemDefault) {
    ScriptedAudioSource none;
    none.devices.clear();
    // The default entry has no id and is listed even without devices; the others get their index
    // in the source's list, the number that start() takes.
    EXPECT_EQ(Recorder::inputDevices(none), (QList<InputDevice>{{std::nullopt, "System default microphone"}}));

    ScriptedAudioSource two;
    two.devices = {{"USB (ALSA)", 48000}, {"Built-in (ALSA)", 44100}};
    EXPECT_EQ(
        Recorder::inputDevices(two),
        (QList<InputDevice>{{std::nullopt, "System default microphone"}, {0, "USB (ALSA)"}, {1, "Built-in (ALSA)"}}));
}

TEST(Recorder, StopsByItselfAfterExactlyTenMinutesAtTheDeviceRate) {
    ScriptedAudioSource audio;
    audio.devices = {{"Studio (ALSA)", 48000}};
    Recorder recorder(audio);
    recorder.start(0);
    EXPECT_EQ(recorder.rate(), 48000);
    // Seven seconds do not divide 600 s evenly, so the limit falls inside a block: 85 blocks of
    // 336,000 samples make 28,560,000, and only 240,000 of the 86th still fit.
    const std::vector<float> block(48000 * 7, 0.25f); // 7 s
    qint64 delivered = 0;
    while (audio.deliver(block))
        delivered += qint64(block.size());
    EXPECT_EQ(recorder.frames(), 28'800'000);
    EXPECT_TRUE(recorder.limitReached());
    EXPECT_GT(delivered, 28'800'000); // the last block was cut at the limit
    std::size_t held = 0;
    for (const Block& b : recorder.takeBlocks())
        held += b.size();
    EXPECT_EQ(held, 28'800'000u);
}

TEST(Recorder, KeepsBlocksLevelAndWarningsUntilStopped) {
    ScriptedAudioSource audio;
    Recorder recorder(audio);
    EXPECT_EQ(recorder.stop().audio.size(), 0u); // safe when nothing records
    recorder.start(std::nullopt);
    audio.deliver({0.1f, -0.6f, 0.2f}, {QStringLiteral("input underflow")});
    audio.deliver({0.05f, -0.03f}, {QStringLiteral("input overflow")});
    // The level is the peak of the latest block alone; the 0.6 from the block before no longer
    // counts.
    EXPECT_DOUBLE_EQ(recorder.level(), 0.05f);
    EXPECT_EQ(recorder.takeBlocks().size(), 2u);
    audio.deliver({0.5f});
    EXPECT_TRUE(recorder.hasWarnings());
    const Recorder::Stopped stopped = recorder.stop();
    // takeBlocks() already handed over the first two blocks, so stop() returns only the audio
    // after them. Warnings stay until stop() and come back sorted, not in order of arrival.
    EXPECT_EQ(stopped.audio, std::vector<float>{0.5f});
    EXPECT_EQ(stopped.rate, 16000);
    EXPECT_EQ(stopped.warnings, QStringList({"input overflow", "input underflow"}));
    EXPECT_FALSE(audio.streamOpen());

    // A new take starts clean.
    recorder.start(std::nullopt);
    EXPECT_EQ(recorder.frames(), 0);
    EXPECT_FALSE(recorder.hasWarnings());
    EXPECT_EQ(recorder.level(), 0.0);
}

TEST(Recorder, AStreamThatEndsByItselfIsSeen) {
    ScriptedAudioSource audio;
    Recorder recorder(audio);
    recorder.start(std::nullopt);
    EXPECT_FALSE(recorder.streamEnded());
    audio.endStream();
    EXPECT_TRUE(recorder.streamEnded());
    EXPECT_FALSE(recorder.limitReached());
}

TEST(Recorder, ADeviceThatCannotOpenFailsTheStart) {
    ScriptedAudioSource audio;
    Recorder recorder(audio);
    EXPECT_THROW(recorder.start(3), AudioError);
    audio.failOpen = true;
    EXPECT_THROW(recorder.start(std::nullopt), AudioError);
}

} // namespace
} // namespace tesra::voice::test
