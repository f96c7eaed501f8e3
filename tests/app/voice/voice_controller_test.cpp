#include "app/voice/voice_controller.h"

#include "data/repo/repo_fixture.h"
#include "voice_worker/support/worker_process.h"

#include <QFile>
#include <QtEndian>

#include <QTest>
#include <cmath>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

using app::VoiceController;
using app::VoicePreferences;

const QString kVoice = QStringLiteral("tesra/voice");
const QString kHello = QStringLiteral(R"(> {"event":"hello","protocol":1,"backend":"cpu"})");
const QString kReady = QStringLiteral(
    R"(> {"event":"ready","max_seconds":600,"devices":[{"id":null,"name":"Default"},{"id":1,"name":"USB"}]})");

// The controller over a loaded repository and the fake host, its worker the scripted stand-in (or another
// program the test names). Every message the controller shows is kept in order.
class VoiceControllerTest : public RepoFixture {
protected:
    QStringList messages;
    std::unique_ptr<VoiceController> voice;

    void SetUp() override {
        RepoFixture::SetUp();
        for (const char* method : {"blocklist", "start", "processing", "complete", "level", "overlay"})
            host.answer(kVoice, QString::fromLatin1(method), QVariant());
        host.answer(kVoice, QStringLiteral("microphone"), QStringLiteral("authorized"));
        host.answer(kVoice, QStringLiteral("enable"), true);
        host.answer(kVoice, QStringLiteral("insert"), QStringLiteral("sent"));
        qputenv("TESRA_VOICE_WORKER", TESRA_FAKE_VOICE_WORKER);
        qputenv("FAKE_VOICE_RECORD", dir.file(QStringLiteral("received")).toUtf8());
        qputenv("FAKE_VOICE_SCRIPT", dir.file(QStringLiteral("script")).toUtf8());
    }
    void TearDown() override {
        if (voice) {
            // The worker is seen to its end: a shutdown left waiting on it would outlive the test.
            await(voice->stopWorker());
            voice->dispose();
        }
        voice.reset();
        qunsetenv("TESRA_VOICE_WORKER");
        RepoFixture::TearDown();
    }

    void script(const QStringList& steps) { writeFile(dir.file(QStringLiteral("script")), steps.join(u'\n').toUtf8()); }
    // The operations the worker received, one JSON text a line.
    QStringList received() const {
        return QString::fromUtf8(readFile(dir.file(QStringLiteral("received")))).split(u'\n', Qt::SkipEmptyParts);
    }
    bool receivedOp(const QString& op) const {
        return received().filter(QStringLiteral("\"op\":\"%1\"").arg(op)).size() > 0;
    }

    // Starts the controller with voice switched on in its preference file.
    void startEnabled() { startWith(R"({"enabled":true})"); }
    // Starts a controller over this preference file (none when empty), as the app does at start.
    void startWith(const QByteArray& voiceJson) {
        if (voiceJson.isEmpty()) {
            QFile::remove(repo->pathOf(QStringLiteral("voice.json")));
        } else {
            writeFile(repo->pathOf(QStringLiteral("voice.json")), voiceJson);
        }
        if (voice) voice->dispose();
        voice = std::make_unique<VoiceController>(*repo, host, time);
        QObject::connect(voice.get(), &app::VoiceControl::changed, [this] {
            if (messages.isEmpty() || messages.last() != voice->message()) messages.append(voice->message());
        });
        await(voice->initialize());
    }
    void gesture(const QVariantMap& event) { host.callApp(kVoice, QStringLiteral("event"), event); }
    QStringList overlayPhases() const {
        QStringList phases;
        for (const auto& call : host.callsTo(kVoice, QStringLiteral("overlay")))
            phases.append(call.arguments.toMap().value(QStringLiteral("phase")).toString());
        return phases;
    }
};

// The limit the pane words is the worker's from the start, not a smaller one replaced when the worker is ready.
TEST_F(VoiceControllerTest, TheRecordingLimitIsTheWorkersBeforeItRuns) {
    startWith({});
    EXPECT_FALSE(voice->workerRunning());
    EXPECT_EQ(voice->maxSeconds(), 600);
    EXPECT_EQ(voice->paneModel()->state().maxSeconds, 600);
}

TEST_F(VoiceControllerTest, LaunchShowsProgressAndBecomesReady) {
    script({kHello, R"(> {"event":"download","received":358,"total":716})", R"(> {"event":"loading"})", kReady});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    EXPECT_EQ(messages,
              (QStringList{"Preparing Voice", "Downloading Voice models: 50%", "Loading Voice models", "Ready"}));
    EXPECT_FALSE(voice->launching());
    EXPECT_EQ(voice->maxSeconds(), 600);
    ASSERT_FALSE(host.callsTo(kVoice, QStringLiteral("enable")).isEmpty());
    EXPECT_EQ(host.callsTo(kVoice, QStringLiteral("enable")).last().arguments, QVariant(true));

    // Turning it on again while ready changes nothing.
    const int generationCalls = int(host.calls().size());
    await(voice->setEnabled(true));
    EXPECT_TRUE(voice->ready());
    EXPECT_EQ(host.calls().size(), generationCalls);
}

TEST_F(VoiceControllerTest, IncompatibleHelloStopsTheWorker) {
    for (const QString& hello : {QStringLiteral(R"(> {"event":"hello","protocol":2,"backend":"cpu"})"),
                                 QStringLiteral(R"(> {"event":"hello","protocol":1,"backend":"cuda"})")}) {
        SCOPED_TRACE(hello.toStdString());
        QFile::remove(dir.file(QStringLiteral("received")));
        script({hello, kReady});
        startEnabled();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return voice->message() == u"Voice worker version is incompatible. Reinstall this build."; },
            20'000));
        EXPECT_FALSE(voice->ready());
        EXPECT_FALSE(voice->launching());
        ASSERT_TRUE(QTest::qWaitFor([&] { return receivedOp(QStringLiteral("shutdown")); }, 20'000));
        voice->dispose();
        voice.reset();
    }
}

// Lines before a matching hello, too long, or not objects change nothing; the line after each is read.
TEST_F(VoiceControllerTest, DropsStrayLinesAndReadsOn) {
    script({kReady, "> not json", "> [1]", "> {\"event\":\"" + QString(262'145, u'x') + "\"}", kHello, "flood 3000000",
            "> ", kReady});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    EXPECT_EQ(messages, (QStringList{"Preparing Voice", "Ready"}));
}

TEST_F(VoiceControllerTest, FatalErrorThenExitShowsStopped) {
    script({kHello, kReady, R"(> {"event":"error","message":"Microphone unavailable"})", "exit 0"});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->message() == u"Voice stopped. Retry in settings."; }, 20'000));
    EXPECT_TRUE(messages.contains(QStringLiteral("Microphone unavailable")));
    EXPECT_FALSE(voice->ready());
    EXPECT_FALSE(voice->workerRunning());
    EXPECT_EQ(host.callsTo(kVoice, QStringLiteral("enable")).last().arguments, QVariant(false));
}

// A worker stopped by retry exits later; that exit belongs to an older generation and shows nothing.
TEST_F(VoiceControllerTest, RetryIgnoresTheOldWorkersExit) {
    script({kHello, kReady});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    await(voice->retry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    QTest::qWait(50);
    EXPECT_FALSE(messages.contains(QStringLiteral("Voice stopped. Retry in settings.")));
    EXPECT_TRUE(receivedOp(QStringLiteral("shutdown")));
}

TEST_F(VoiceControllerTest, LaunchFailuresEndInASentence) {
    struct Case {
        const char* name;
        QByteArray worker;
        QVariant microphone;
        QString message;
    };
    const QList<Case> cases{
        {"missing worker", "/nonexistent/tesra-voice", QStringLiteral("authorized"),
         "Voice worker is missing. Install a build that includes Voice."},
        {"microphone denied", TESRA_FAKE_VOICE_WORKER, QStringLiteral("denied"),
         "Microphone access is off for Tesra. Allow it in System Settings, then retry."},
        {"microphone restricted", TESRA_FAKE_VOICE_WORKER, QStringLiteral("restricted"),
         "Microphone access is off for Tesra. Allow it in System Settings, then retry."},
    };
    script({kHello, kReady});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TESRA_VOICE_WORKER", c.worker);
        host.answer(kVoice, QStringLiteral("microphone"), c.microphone);
        startEnabled();
        EXPECT_EQ(voice->message(), c.message);
        EXPECT_FALSE(voice->launching());
        EXPECT_FALSE(voice->workerRunning());
        voice->dispose();
        voice.reset();
    }
    // Switching voice on again after a failed launch (neither ready nor launching) launches again.
    qputenv("TESRA_VOICE_WORKER", "/nonexistent/tesra-voice");
    startEnabled();
    ASSERT_FALSE(voice->launching());
    qputenv("TESRA_VOICE_WORKER", TESRA_FAKE_VOICE_WORKER);
    host.answer(kVoice, QStringLiteral("microphone"), QStringLiteral("authorized"));
    await(voice->setEnabled(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));

    // An empty variable means the worker inside the app's folder.
    qputenv("TESRA_VOICE_WORKER", "");
    EXPECT_TRUE(VoiceController::workerPath().endsWith(QStringLiteral("/voice/tesra-voice")));
}

// The gesture path against the scripted worker: a take opens on "candidate", shows the overlay only once
// audio started, and a "blocked" take is cancelled at the worker too, so the next take completes.
TEST_F(VoiceControllerTest, GesturesDriveTakes) {
    script(
        {kHello, kReady, "< start", R"(> {"event":"audio_started","id":"$ID"})", "< cancel", R"(> {"event":"idle"})",
         "< start", R"(> {"event":"audio_started","id":"$ID"})", "< stop", R"(> {"event":"processing","id":"$ID"})",
         R"(> {"event":"result","id":"$ID","text":"Hello there.","raw":"hello there","duration_ms":900,"model":"m1","warning":null})",
         R"(> {"event":"idle"})"});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));

    gesture({{"event", "candidate"}, {"note", false}, {"app", "Code.exe"}});
    ASSERT_TRUE(voice->takeId());
    gesture({{"event", "held"}});
    EXPECT_TRUE(overlayPhases().isEmpty()); // no audio yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlayPhases().contains(QStringLiteral("recording")); }, 20'000));
    EXPECT_EQ(voice->message(), QStringLiteral("Release Right Alt to finish"));

    gesture({{"event", "blocked"}});
    EXPECT_EQ(voice->message(), QStringLiteral("Dictation is blocked for this app"));
    EXPECT_FALSE(voice->takeId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivedOp(QStringLiteral("cancel")); }, 20'000));

    gesture({{"event", "candidate"}, {"note", false}, {"app", "Code.exe"}});
    const QString take = voice->takeId().value_or(QString());
    ASSERT_FALSE(take.isEmpty());
    gesture({{"event", "latched"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->message() == u"Tap Right Alt to finish"; }, 20'000));
    gesture({{"event", "stop"}});
    EXPECT_EQ(voice->message(), QStringLiteral("Transcribing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->message() == u"Saved to history"; }, 20'000));
    EXPECT_EQ(host.callsTo(kVoice, QStringLiteral("insert")).last().arguments.toMap().value("text"), "Hello there.");

    const std::optional<models::Tesra> item = itemWithText(QStringLiteral("Hello there."));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->uid, take);
    const QString start = received().filter(QStringLiteral("\"op\":\"start\"")).last();
    EXPECT_TRUE(start.contains(QStringLiteral("\"app\":\"Code.exe\""))) << start.toStdString();
}

// What becomes of a result: the message, what is typed, what is stored.
TEST_F(VoiceControllerTest, ResultsTable) {
    struct Case {
        const char* name;
        bool note;
        QString app;
        QString result; // the result's keys after "id"
        QVariant insertAnswer;
        QString message;
        int inserts;
    };
    const QList<Case> cases{
        {"only spaces", false, "Editor", R"("text":"   ","raw":"")", "sent", "No speech detected", 0},
        {"typed", false, "Code.exe",
         R"("text":"Alpha one.","raw":"alpha one","duration_ms":800,"model":"m1","warning":null)", "sent",
         "Saved to history", 1},
        {"modifiers held throughout", false, "Editor", R"("text":"Bravo two.","raw":"bravo two")", "modifiers_held",
         "Saved to history. Copy from Tesra.", 20},
        {"no answer to insert", false, "Editor", R"("text":"Charlie three.")", QVariant(),
         "Saved to history. Copy from Tesra.", 1},
        {"voice note", true, "Editor", R"("text":"Delta four.")", "sent", "Saved to vault", 0},
        {"formatting warning", false, "Editor", R"("text":"echo five","warning":"Punctuation unavailable")", "sent",
         "Saved to history Formatting unavailable.", 1},
    };
    QStringList steps{kHello, kReady};
    for (const Case& c : cases)
        steps << "< start"
              << R"(> {"event":"result","id":"$ID",)" + c.result + "}"
              << R"(> {"event":"idle"})";
    script(steps);
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clearCalls();
        host.answer(kVoice, QStringLiteral("insert"), c.insertAnswer);
        gesture({{"event", "candidate"}, {"note", c.note}, {"app", c.app}});
        const QString take = voice->takeId().value_or(QString());
        ASSERT_FALSE(take.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !voice->takeId(); }, 20'000));
        EXPECT_EQ(voice->message(), c.message);
        EXPECT_EQ(host.callsTo(kVoice, QStringLiteral("insert")).size(), c.inserts);
        const std::optional<models::Tesra> item = db().getByUid(take);
        EXPECT_EQ(item.has_value(), c.message.startsWith(u"Saved"));
        if (item && c.app == u"Code.exe") {
            EXPECT_TRUE(item->tags.contains(QStringLiteral("Code"))) << item->tags.join(u',').toStdString();
            EXPECT_FALSE(item->tags.contains(QStringLiteral("Code.exe")));
            ASSERT_TRUE(item->voice);
            EXPECT_EQ(item->voice->value("source_app").stringOr(), QStringLiteral("Code.exe"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !voice->processing(); }, 20'000));
    }
}

// A result the repository refuses stays pending: no take starts meanwhile; a retry stores it once under its
// take id (not typed: the moment has passed) and a discard drops it.
TEST_F(VoiceControllerTest, AnUnsavedResultWaitsForRetryOrDiscard) {
    const QString result = R"(> {"event":"result","id":"$ID","text":"Foxtrot six.","raw":"foxtrot six"})";
    script({kHello, kReady, "< start", result, R"(> {"event":"idle"})", "< start", result, R"(> {"event":"idle"})"});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    const auto refuse = [&](bool on) {
        db().connection().exec(on ? QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON tesras "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                                  : QStringLiteral("DROP TRIGGER refuse;"));
    };
    const QString unsaved = QStringLiteral("Could not save. Retry or copy the text in Voice settings.");

    refuse(true);
    gesture({{"event", "candidate"}, {"note", false}, {"app", "Editor"}});
    const QString take = voice->takeId().value_or(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->pendingResult().has_value(); }, 20'000));
    EXPECT_EQ(voice->message(), unsaved);
    EXPECT_EQ(voice->text(), QStringLiteral("Foxtrot six."));
    EXPECT_FALSE(voice->recording());
    EXPECT_FALSE(voice->processing());
    EXPECT_EQ(voice->takeId(), take);
    EXPECT_EQ(overlayPhases().last(), QStringLiteral("hidden"));

    // Neither a gesture nor the menu starts a take while it waits.
    host.clearCalls();
    gesture({{"event", "candidate"}, {"note", false}, {"app", "Editor"}});
    voice->start(false);
    EXPECT_EQ(voice->takeId(), take);
    EXPECT_TRUE(host.callsTo(kVoice, QStringLiteral("start")).isEmpty());

    refuse(false);
    await(voice->retrySave());
    EXPECT_EQ(voice->message(), QStringLiteral("Saved to history. Copy from Tesra."));
    EXPECT_FALSE(voice->pendingResult());
    EXPECT_TRUE(host.callsTo(kVoice, QStringLiteral("insert")).isEmpty());
    const std::optional<models::Tesra> item = db().getByUid(take);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->content, QStringLiteral("Foxtrot six."));

    // The next unsaved result is discarded: nothing is stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice->processing(); }, 20'000));
    refuse(true);
    gesture({{"event", "candidate"}, {"note", false}, {"app", "Editor"}});
    const QString second = voice->takeId().value_or(QString());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->pendingResult().has_value(); }, 20'000));
    await(voice->discardPending());
    EXPECT_EQ(voice->message(), QStringLiteral("Discarded"));
    EXPECT_FALSE(voice->pendingResult());
    EXPECT_FALSE(voice->takeId());
    refuse(false);
    EXPECT_FALSE(db().getByUid(second));
}

// The countdown of a long take, and a cancel that keeps the host's gesture going.
TEST_F(VoiceControllerTest, CountdownAndPreservedCancel) {
    script({kHello, kReady, "< start", R"(> {"event":"audio_started","id":"$ID"})",
            R"(> {"event":"level","id":"$ID","seconds":589.5,"level":0.5})",
            R"(> {"event":"level","id":"$ID","seconds":595,"level":0.5})", "< cancel", R"(> {"event":"idle"})"});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    gesture({{"event", "candidate"}, {"note", true}, {"app", "Editor"}});
    gesture({{"event", "held"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->seconds() == 595; }, 20'000));
    // At 589.5 s no countdown yet; at 595 s of 600 five seconds are left.
    EXPECT_EQ(messages.mid(messages.indexOf(QStringLiteral("Voice note: Release Right Alt to finish"))),
              (QStringList{"Voice note: Release Right Alt to finish", "Voice note: Release Right Alt to finish (5s)"}));
    EXPECT_EQ(host.callsTo(kVoice, QStringLiteral("level")).size(), 2);

    gesture({{"event", "cancel"}, {"waiting", true}});
    EXPECT_EQ(voice->message(), QStringLiteral("Ready"));
    EXPECT_TRUE(host.callsTo(kVoice, QStringLiteral("complete")).isEmpty());
    QTest::qWait(200); // the worker's idle
    EXPECT_TRUE(host.callsTo(kVoice, QStringLiteral("complete")).isEmpty());
}

// The offer shows only with the worker in place, to someone who never switched voice or answered the offer.
TEST_F(VoiceControllerTest, TheOfferShowsOnlyWithTheWorkerAndUntilAnswered) {
    struct Case {
        const char* name;
        QByteArray worker;
        QByteArray voiceJson;
        bool pending;
    };
    const QList<Case> cases{
        {"first start", TESRA_FAKE_VOICE_WORKER, {}, true},
        {"no worker program", "/nonexistent/tesra-voice", {}, false},
        {"voice was switched off", TESRA_FAKE_VOICE_WORKER, R"({"enabled":false})", false},
        {"voice is on", TESRA_FAKE_VOICE_WORKER, R"({"enabled":true})", false},
        {"answered", TESRA_FAKE_VOICE_WORKER, R"({"offered":true})", false},
    };
    script({kHello, kReady});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TESRA_VOICE_WORKER", c.worker);
        startWith(c.voiceJson);
        EXPECT_EQ(voice->offerPending(), c.pending);
    }

    // "Not now" is kept: the next start offers nothing.
    qputenv("TESRA_VOICE_WORKER", TESRA_FAKE_VOICE_WORKER);
    startWith({});
    ASSERT_TRUE(voice->offerPending());
    voice->declineOffer();
    EXPECT_FALSE(voice->offerPending());
    EXPECT_FALSE(voice->enabled());
    startWith(readFile(repo->pathOf(QStringLiteral("voice.json"))));
    EXPECT_FALSE(voice->offerPending());
    EXPECT_FALSE(voice->workerRunning());

    // "Turn on voice" switches it on and starts the worker.
    startWith({});
    voice->acceptOffer();
    EXPECT_FALSE(voice->offerPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    EXPECT_TRUE(VoicePreferences::read(readFile(repo->pathOf(QStringLiteral("voice.json")))).enabled);
}

// The settings pane's changes land in the controller's preferences and in voice.json, and the words come back
// to the pane of the next start as they were saved.
TEST_F(VoiceControllerTest, ThePaneSavesItsChoicesToVoiceJson) {
    script({kHello, kReady});
    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 20'000));
    std::unique_ptr<ui::settings::VoicePaneModel> pane = voice->paneModel();
    const ui::settings::VoicePaneState state = pane->state();
    EXPECT_TRUE(state.ready);
    ASSERT_EQ(state.devices.size(), 2);
    EXPECT_FALSE(state.devices[0].id);
    EXPECT_EQ(state.devices[1].id, 1);
    EXPECT_EQ(state.maxSeconds, 600);

    await(pane->setDevice(1));
    await(pane->setPunctuation(false));
    const ui::settings::VoiceWords words{
        .vocabulary = {"Tesra"},
        .corrections = {{.heard = "cloud code", .replacement = "Claude Code", .app = "chrome"}}};
    await(pane->saveWords(words));
    const QByteArray file = readFile(repo->pathOf(QStringLiteral("voice.json")));
    const VoicePreferences saved = VoicePreferences::read(file);
    EXPECT_EQ(saved.device, 1);
    EXPECT_EQ(saved.deviceName, QStringLiteral("USB"));
    EXPECT_FALSE(saved.punctuation);
    EXPECT_TRUE(file.contains(
        R"("corrections":[{"heard":"cloud code","replacement":"Claude Code","app":"chrome","enabled":true}])"))
        << file.toStdString();

    // The next take carries the new words to the worker.
    gesture({{"event", "candidate"}, {"note", false}, {"app", "Editor"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return receivedOp(QStringLiteral("start")); }, 20'000));
    const QString start = received().filter(QStringLiteral("\"op\":\"start\"")).last();
    EXPECT_TRUE(start.contains(QStringLiteral(R"("vocabulary":["Tesra"])"))) << start.toStdString();
    EXPECT_TRUE(start.contains(QStringLiteral(R"("device":1)"))) << start.toStdString();

    startWith(file);
    const ui::settings::VoiceWords again = voice->paneModel()->words();
    EXPECT_EQ(again.vocabulary, words.vocabulary);
    EXPECT_EQ(again.corrections, words.corrections);
}

// A 16 kHz mono WAV: a quarter second of silence, `seconds` of a 440 Hz tone, a quarter second of silence.
QByteArray toneWav(double seconds) {
    constexpr int kRate = 16'000;
    QByteArray samples;
    const int quiet = kRate / 4;
    const int loud = int(seconds * kRate);
    for (int i = 0; i < quiet + loud + quiet; ++i) {
        const bool on = i >= quiet && i < quiet + loud;
        const auto value = qint16(on ? 16000 * std::sin(2 * M_PI * 440 * i / kRate) : 0);
        samples.append(reinterpret_cast<const char*>(&value), 2);
    }
    QByteArray wav = "RIFF";
    const auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(quint32(36 + samples.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(samples.size()));
    return wav + samples;
}

// The real worker's test build (the tone stands in for speech, the stand-in engine hears "one") behind the
// controller and the fake host: the gesture opens a take, the result is stored under the take's id and typed.
TEST_F(VoiceControllerTest, DictatesThroughTheRealWorker) {
    voice::test::WorkerRoot root(dir.file(QStringLiteral("root")));
    root.ship(QStringLiteral("tones.transcribe"), "engine standin\ntone 440 one\n");
    root.shipFromBuild(QStringLiteral("punct_cap_seg_en.onnx"));
    root.shipFromBuild(QStringLiteral("spe_32k_lc_en.model"));
    root.writeManifest(QStringLiteral("https://127.0.0.1:9/unused"));
    const QString wav = dir.file(QStringLiteral("tone.wav"));
    writeFile(wav, toneWav(1.0));
    const QString launcher = dir.file(QStringLiteral("worker.sh"));
    writeFile(
        launcher,
        QStringLiteral("#!/bin/sh\nexec '%1' --audio '%2' --audio-speed 0 \"$@\"\n").arg(root.program(), wav).toUtf8());
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
    qputenv("TESRA_VOICE_WORKER", launcher.toUtf8());

    startEnabled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->ready(); }, 60'000)) << voice->message().toStdString();
    gesture({{"event", "candidate"}, {"note", false}, {"app", "Editor"}});
    const QString take = voice->takeId().value_or(QString());
    ASSERT_FALSE(take.isEmpty());
    gesture({{"event", "held"}});
    // The whole file is heard once the take reported a second of audio.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->seconds() >= 1.4; }, 60'000));
    gesture({{"event", "stop"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return voice->message().startsWith(u"Saved to "); }, 60'000))
        << voice->message().toStdString();
    EXPECT_EQ(voice->message(), QStringLiteral("Saved to history"));
    ASSERT_FALSE(host.callsTo(kVoice, QStringLiteral("insert")).isEmpty());
    const QString typed =
        host.callsTo(kVoice, QStringLiteral("insert")).last().arguments.toMap().value("text").toString();
    EXPECT_TRUE(typed.contains(QStringLiteral("one"), Qt::CaseInsensitive)) << typed.toStdString();
    const std::optional<models::Tesra> item = itemWithText(typed);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->uid, take);
}

} // namespace
} // namespace tesra::test
