/*
 * Runs the worker's serve loop inside a ServeHarness and checks the events it answers with. A test
 * may first replace the model download or the engine loader, then starts the worker, sends JSON
 * lines as the app would and plays scripted audio into the open stream. A take goes from start
 * through audio_started, stop and processing to result and idle, and the tests break off that path
 * at different points. The worker runs alongside the test, so each step waits for an event or an
 * open stream before the next one relies on it.
 */
#include "voice_worker/support/serve_harness.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tesra::voice::test {
namespace {

// Keeps the order in which the object holds its keys, so comparing with a list also fixes the
// field order of an event. A value that is no object, such as the null of a wait that failed,
// gives an empty list and fails the comparison.
QStringList keys(const json::Value& value) { return value.isObject() ? value.toObject().keys() : QStringList{}; }

TEST(Serve, TakeFromStartToResult) {
    ServeHarness w;
    w.startReady();
    const QList<QByteArray> first = w.lines();
    // Compared byte by byte, so key order, spacing and the closing newline are part of what is
    // checked.
    EXPECT_EQ(first.first(), QByteArray("{\"event\": \"hello\", \"protocol\": 1, \"recognition_bias\": false, "
                                        "\"backend\": \"cpu\"}\n"));
    EXPECT_EQ(first.last(), QByteArray("{\"event\": \"ready\", \"devices\": [{\"id\": null, \"name\": \"System default "
                                       "microphone\"}, {\"id\": 0, \"name\": \"Test mic (Scripted)\"}], "
                                       "\"max_seconds\": 600}\n"));

    w.send(ServeHarness::startOp("take-1", {{"app", "Notes"}, {"device", 0}}));
    // send() does not wait for the worker to act on the line, so the stream has to be seen open
    // before audio is played into it.
    ASSERT_TRUE(w.waitForOpen());
    w.play(concat({tone(440, 0.4, 16000), silence(0.2, 16000), tone(880, 0.4, 16000)}));
    ASSERT_FALSE(w.waitFor("audio_started").isNull());
    w.send(ServeHarness::op("stop", "take-1"));
    const json::Value result = w.waitFor("result");
    ASSERT_FALSE(result.isNull()) << w.events().join(u',').toStdString();
    EXPECT_EQ(keys(result),
              QStringList({"event", "id", "stop_ms", "text", "raw", "duration_ms", "processing_ms", "recognition_ms",
                           "formatting_ms", "model", "applied_rules", "warning", "after_stop_ms", "segments"}));
    EXPECT_EQ(result.value("id"), json::Value("take-1"));
    EXPECT_EQ(result.value("raw"), json::Value("one three"));
    EXPECT_EQ(result.value("text"), json::Value("one three"));
    EXPECT_EQ(result.value("duration_ms"), json::Value(1000));
    EXPECT_EQ(result.value("model"), json::Value("test-models-1"));
    EXPECT_EQ(result.value("segments"), json::Value(1));
    EXPECT_EQ(result.value("warning"), json::Value());
    // The total has to be the sum of the two reported integers; rounding all three separately
    // could leave it 1 ms off.
    EXPECT_EQ(result.value("processing_ms").toInt(),
              result.value("recognition_ms").toInt() + result.value("formatting_ms").toInt());
    ASSERT_FALSE(w.waitFor("idle").isNull());

    // Level reports are left out of this summary, since their number depends on timing. The wait
    // for "level" below still finds one, because waitFor() also looks at events that have already
    // arrived.
    EXPECT_EQ(w.eventsAfter("ready"), "audio_started,processing,result,idle");
    const json::Value level = w.waitFor("level");
    EXPECT_EQ(keys(level), QStringList({"event", "id", "level", "seconds"}));
    EXPECT_TRUE(level.value("level").isDouble() && level.value("seconds").isDouble());
}

TEST(Serve, CorrectionsAndVocabularyReachTheResult) {
    ServeHarness w;
    w.startReady();
    // The first correction belongs to the app "other" and the take to "Mail", so "one" stays as it
    // is. The second names no app and turns "two" into "2", and the vocabulary entry gives "three"
    // its capitals. raw keeps the words from before these changes.
    const json::Object settings{
        {"punctuation", true},
        {"vocabulary", json::Array{"THREE"}},
        {"corrections", json::Array{json::Object{{"heard", "one"}, {"replacement", "1"}, {"app", "other"}},
                                    json::Object{{"heard", "two"}, {"replacement", "2"}}}}};
    w.send(ServeHarness::startOp("t", {{"settings", settings}, {"app", "Mail"}}));
    ASSERT_TRUE(w.waitForOpen());
    w.play(concat({tone(440, 0.3, 16000), silence(0.2, 16000), tone(660, 0.3, 16000), silence(0.2, 16000),
                   tone(880, 0.3, 16000)}));
    ASSERT_FALSE(w.waitFor("audio_started").isNull());
    w.send(ServeHarness::op("stop", "t"));
    const json::Value result = w.waitFor("result");
    EXPECT_EQ(result.value("raw"), json::Value("one two three"));
    EXPECT_EQ(result.value("text"), json::Value("one 2 THREE"));
    // Rules are reported by their zero-based position in the corrections list, so 1 is the rule
    // for "two".
    EXPECT_EQ(result.value("applied_rules"), json::Value(json::Array{1}));
}

// A take without a single sample still ends in the normal way, with a result and idle; its texts
// are empty and it counts no segments.
TEST(Serve, StopBeforeAnyAudioGivesAnEmptyResult) {
    ServeHarness w;
    w.startReady();
    w.send(ServeHarness::startOp("quiet"));
    ASSERT_TRUE(w.waitForOpen());
    w.send(ServeHarness::op("stop", "quiet"));
    const json::Value result = w.waitFor("result");
    EXPECT_EQ(result.value("text"), json::Value(""));
    EXPECT_EQ(result.value("raw"), json::Value(""));
    EXPECT_EQ(result.value("segments"), json::Value(0));
    ASSERT_FALSE(w.waitFor("idle").isNull());
    EXPECT_FALSE(w.events().contains("audio_started"));
}

// Recognition that waits until the test lets it go, so a transcription can be caught while it runs.
class HeldRecognizer final : public Recognizer {
public:
    // A promise gives out its future only once, so each HeldRecognizer needs a promise of its own.
    // The shared future can be waited on repeatedly: once released, later runs return at once.
    explicit HeldRecognizer(std::shared_ptr<std::promise<void>> release) : m_release(release->get_future().share()) {}
    QString run(std::span<const float>) override {
        m_release.wait();
        return QStringLiteral("held");
    }

private:
    std::shared_future<void> m_release;
};

// Shows that a cancel is answered while recognition is still blocked: canceled and idle must
// arrive before the promise is fulfilled. Only then is the old recognition let go, and a further
// take gives its late result the chance to show up in the event list.
TEST(Serve, CancelDuringTranscriptionNeverSendsTheResult) {
    auto release = std::make_shared<std::promise<void>>();
    ServeHarness w;
    w.loadEngine = [release] {
        return std::make_unique<Engine>(std::make_unique<HeldRecognizer>(release), nullptr, "m");
    };
    w.startReady();
    w.send(ServeHarness::startOp("a"));
    ASSERT_TRUE(w.waitForOpen());
    w.play(tone(440, 0.5, 16000));
    w.send(ServeHarness::op("stop", "a"));
    ASSERT_FALSE(w.waitFor("processing").isNull());
    // Ignored while transcribing: a stop, a start with another id, a cancel of another id or of id null.
    w.send(ServeHarness::op("stop", "a"));
    w.send(ServeHarness::startOp("b"));
    w.send(ServeHarness::op("cancel", "b"));
    w.send(ServeHarness::op("cancel", nullptr));
    w.send(ServeHarness::op("cancel", "a"));
    ASSERT_FALSE(w.waitFor("idle").isNull());
    release->set_value();
    // A later take is answered in full, and the cancelled one's result never arrives.
    w.send(ServeHarness::startOp("c"));
    // Opens and events are counted from the start of the test, so the second take waits for number
    // 2; without it the wait would be met by the first take.
    ASSERT_TRUE(w.waitForOpen(2));
    w.send(ServeHarness::op("stop", "c"));
    ASSERT_FALSE(w.waitFor("idle", 2).isNull());
    EXPECT_EQ(w.eventsAfter("processing"), "canceled,idle,processing,result,idle");
    EXPECT_EQ(w.waitFor("canceled").value("id"), json::Value("a"));
    // waitFor() returns the first result in the list, so finding "c" here means that none for "a"
    // came before it.
    EXPECT_EQ(w.waitFor("result").value("id"), json::Value("c"));
    EXPECT_EQ(w.audio.opens(), 2);
}

// Neither a repeated start with the same id nor one with another id opens the device again or
// raises an error. The cancel that follows shows that take "a" was left untouched, and it ends
// without a result.
TEST(Serve, ASecondStartWhileRecordingIsIgnored) {
    ServeHarness w;
    w.startReady();
    w.send(ServeHarness::startOp("a"));
    ASSERT_TRUE(w.waitForOpen());
    for (const char* id : {"a", "b"})
        w.send(ServeHarness::startOp(id));
    w.send(ServeHarness::op("cancel", "a"));
    ASSERT_FALSE(w.waitFor("idle").isNull());
    EXPECT_EQ(w.audio.opens(), 1);
    EXPECT_EQ(w.eventsAfter("ready"), "canceled,idle");
}

const char* const kOpenFailed = "Could not open microphone. Check Voice settings and microphone access.";

// One way for a take to fail: start holds extra fields for the start line, during acts on the take
// once the stream is open, and message is the text the app must receive.
struct TakeFailure {
    const char* name;
    std::function<void(ServeHarness&)> during; // run while recording; empty: the open itself fails
    json::Object start;
    const char* message;
};

TEST(Serve, TakeFailuresReportWithTheirIdAndTheNextStartIsTaken) {
    const TakeFailure cases[] = {
        {"device refused", {}, {}, kOpenFailed},
        {"device of the wrong type", {}, {{"device", "usb"}}, kOpenFailed},
        {"device that does not exist", {}, {{"device", 7}}, kOpenFailed},
        {"overflow during the take",
         [](ServeHarness& w) {
             // The warning alone does not end the take; the error is reported once the stop
             // arrives. A stream that ends, as in the next case, is reported without any stop.
             w.audio.deliver(tone(440, 0.1, 16000), {QStringLiteral("input overflow")});
             w.send(ServeHarness::op("stop", "t"));
         },
         {},
         "Microphone audio was interrupted. Please try again."},
        {"device gone", [](ServeHarness& w) { w.audio.endStream(); }, {}, "Microphone disconnected. Please try again."},
    };
    for (const TakeFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ServeHarness w;
        // Only the first case makes the source refuse to open. The two cases with a device value
        // leave the source working, so their failure comes from that value.
        w.audio.failOpen = !c.during && c.start.isEmpty();
        w.startReady();
        w.send(ServeHarness::startOp("t", c.start));
        if (c.during) {
            ASSERT_TRUE(w.waitForOpen());
            c.during(w);
        }
        const json::Value error = w.waitFor("error");
        EXPECT_EQ(error.value("id"), json::Value("t"));
        EXPECT_EQ(error.value("message"), json::Value(c.message));
        // No "idle" after these; the next start is taken all the same.
        w.audio.failOpen = false;
        // Start and stop go out back to back: the worker takes lines in order, so the stop finds
        // the take already begun.
        w.send(ServeHarness::startOp("next"));
        w.send(ServeHarness::op("stop", "next"));
        ASSERT_FALSE(w.waitFor("idle").isNull());
        EXPECT_EQ(w.waitFor("result").value("id"), json::Value("next"));
        // The list starts right after the error, so an idle sent for the failed take would appear
        // before processing.
        EXPECT_EQ(w.eventsAfter("error"), "processing,result,idle");
    }
}

// Fails on every run, so the error arises after the take was recorded and processing was
// announced.
class FailingRecognizer final : public Recognizer {
public:
    QString run(std::span<const float>) override { throw RecognizerError("broken"); }
};

// Unlike a failure while opening or recording, one during transcription is followed by idle,
// because the worker had already reported processing.
TEST(Serve, AFailedTranscriptionIsReportedAndFollowedByIdle) {
    ServeHarness w;
    w.loadEngine = [] { return std::make_unique<Engine>(std::make_unique<FailingRecognizer>(), nullptr, "m"); };
    w.startReady();
    w.send(ServeHarness::startOp("t"));
    ASSERT_TRUE(w.waitForOpen());
    w.play(tone(440, 0.5, 16000));
    w.send(ServeHarness::op("stop", "t"));
    ASSERT_FALSE(w.waitFor("idle").isNull());
    EXPECT_EQ(w.waitFor("error").value("message"), json::Value("Transcription failed. Please try again."));
    EXPECT_EQ(w.eventsAfter("processing"), "error,idle");
}

// No stop is sent; the result has to come from the limit alone. The low rate keeps ten minutes of
// audio small.
TEST(Serve, TheTakeStopsByItselfAtTheLimit) {
    ServeHarness w;
    w.audio.devices = {{QStringLiteral("Slow mic"), 100}}; // 600 s are 60,000 samples
    w.startReady();
    w.send(ServeHarness::startOp("long"));
    ASSERT_TRUE(w.waitForOpen());
    // 601 s at 100 Hz are 60,100 samples, 100 more than the take may hold, so the duration below
    // must be exactly 600,000 ms.
    w.play(silence(601, 100), 6000);
    const json::Value result = w.waitFor("result");
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.value("duration_ms"), json::Value(600000));
    EXPECT_GE(result.value("segments").toInt(), 1);
    EXPECT_FALSE(w.events().contains("error"));
}

// Each input line and what the worker makes of it: ignored (a later start still opens a take), fatal (the
// setup-failed error without id, then the end) or the silent end.
TEST(Serve, InputLinesAreIgnoredFatalOrEndTheWorker) {
    enum class Outcome { Ignored, Fatal, Ends };
    struct Case {
        const char* name;
        QByteArray line;
        Outcome outcome;
    };
    // A start padded with spaces to exactly the longest line taken, newline included, and one byte more.
    QByteArray longest = R"({"op": "start", "id": "padded"})";
    // The JSON text has 31 bytes, so 262,112 spaces and the newline bring the line to 262,144.
    longest += QByteArray(262144 - 1 - longest.size(), ' ') + '\n';
    QByteArray tooLong = longest;
    // A space after the opening brace leaves the JSON valid, so only the length can make the
    // worker turn this line down.
    tooLong.insert(1, ' ');

    // Empty or zero JSON values are ignored like an object without a usable op or id. Other values
    // that are not objects are fatal, while a line that is blank, malformed or too long ends the
    // worker without an event.
    const Case cases[] = {
        {"empty object", "{}\n", Outcome::Ignored},
        {"empty list", "[]\n", Outcome::Ignored},
        {"null", "null\n", Outcome::Ignored},
        {"empty string", "\"\"\n", Outcome::Ignored},
        {"false", "false\n", Outcome::Ignored},
        {"zero", "0\n", Outcome::Ignored},
        {"unknown op",
         R"({"op": "dance"})"
         "\n",
         Outcome::Ignored},
        {"no op",
         R"({"id": "x"})"
         "\n",
         Outcome::Ignored},
        {"start with a numeric id",
         R"({"op": "start", "id": 5})"
         "\n",
         Outcome::Ignored},
        {"start with an 81-character id", "{\"op\": \"start\", \"id\": \"" + QByteArray(81, 'x') + "\"}\n",
         Outcome::Ignored},
        {"list", "[1]\n", Outcome::Fatal},
        {"number", "5\n", Outcome::Fatal},
        {"true", "true\n", Outcome::Fatal},
        {"string", "\"go\"\n", Outcome::Fatal},
        {"empty line", "\n", Outcome::Ends},
        {"malformed", "{\"op\": \n", Outcome::Ends},
        {"262,145 bytes", tooLong, Outcome::Ends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeHarness w;
        w.startReady();
        w.sendRaw(c.line);
        switch (c.outcome) {
        case Outcome::Ignored:
            w.send(ServeHarness::startOp("after"));
            ASSERT_TRUE(w.waitForOpen());
            // Exactly one open: the later start was taken, and the ignored line had not opened the
            // device itself.
            EXPECT_EQ(w.audio.opens(), 1);
            break;
        case Outcome::Fatal: {
            ASSERT_TRUE(w.finished());
            const QList<QByteArray> lines = w.lines();
            EXPECT_EQ(lines.last(),
                      QByteArray("{\"event\": \"error\", \"message\": \"Voice setup failed. Retry in Voice "
                                 "settings.\", \"category\": \"protocol\"}\n"));
            break;
        }
        case Outcome::Ends:
            ASSERT_TRUE(w.finished());
            // With ready still the last event, the worker ended without reporting an error.
            EXPECT_EQ(w.events().last(), "ready");
            break;
        }
    }

    ServeHarness taken;
    taken.startReady();
    taken.sendRaw(longest);
    ASSERT_TRUE(taken.waitForOpen());

    // The end of the input counts as a normal end, just like the shutdown op below: the worker
    // finishes and adds no event.
    ServeHarness ended;
    ended.startReady();
    ended.closeInput();
    ASSERT_TRUE(ended.finished());
    EXPECT_EQ(ended.events().last(), "ready");

    ServeHarness shutdown;
    shutdown.startReady();
    shutdown.send(json::Object{{"op", "shutdown"}});
    ASSERT_TRUE(shutdown.finished());
    EXPECT_EQ(shutdown.events().last(), "ready");
}

TEST(Serve, ClosingTheInputDuringTheDownloadEndsItWithoutAnotherEvent) {
    ServeHarness w;
    std::atomic<int> blocks{0};
    // This download never completes; the only way out of the loop is canceled() turning true. If
    // closing the input did not reach it, the worker would not finish.
    w.ensureModels = [&](const ModelStore::Progress& progress, const ModelStore::Canceled& canceled) {
        for (;;) {
            if (canceled()) throw DownloadCancelled();
            progress(++blocks, 1000000);
            std::this_thread::sleep_for(5ms);
        }
    };
    w.start();
    // Waiting for the second report makes sure the download is well under way when the input
    // closes.
    ASSERT_FALSE(w.waitFor("download", 2).isNull());
    w.closeInput();
    ASSERT_TRUE(w.finished());
    const QStringList events = w.events();
    EXPECT_EQ(events.first(), "hello");
    // One hello and otherwise only download events: neither an error nor ready may follow the
    // cancelled download.
    EXPECT_EQ(events.count("download"), events.size() - 1);
}

TEST(Serve, SetupFailuresAreFatal) {
    struct Case {
        const char* name;
        bool modelsFail;
        const char* category;
    };
    // Each case replaces one setup step and leaves the other as the harness provides it, so the
    // category tells which step failed.
    for (const Case c : {Case{"models", true, "models"}, Case{"engine", false, "engine"}}) {
        SCOPED_TRACE(c.name);
        ServeHarness w;
        if (c.modelsFail)
            w.ensureModels = [](const ModelStore::Progress&, const ModelStore::Canceled&) {
                throw ModelError("Model checksum failed. Retry the download.");
            };
        else
            w.loadEngine = []() -> std::unique_ptr<Engine> { throw RecognizerError("no model"); };
        w.start();
        ASSERT_TRUE(w.finished());
        const json::Value error = w.waitFor("error");
        // The whole object is compared: the exception's own text must not appear in the event, and
        // there is no id because no take exists yet.
        EXPECT_EQ(error, json::Value(json::Object{{"event", "error"},
                                                  {"message", "Voice setup failed. Retry in Voice settings."},
                                                  {"category", c.category}}));
        EXPECT_FALSE(w.events().contains("ready"));
    }
}

} // namespace
} // namespace tesra::voice::test
