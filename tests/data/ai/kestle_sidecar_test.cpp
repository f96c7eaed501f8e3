/*
 * Drives the sidecar client against a scripted fake program and a hand-moved clock, then checks
 * both the returned values and what the program was given. A classify request goes as a JSON line
 * to a long-running server and falls back to a one-shot run when the server gives no usable
 * answer. Query embedding has its own server and no such fallback, while the model and tag
 * commands are plain one-shot runs. Scripts are set before the calls they should affect, and
 * timeouts and idle stops come about when a test advances the clock.
 */
#include "data/ai/kestle_sidecar.h"

#include "fakes/time/manual_time.h"
#include "support/coro.h"
#include "support/fake_kestle/fake_kestle.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using namespace std::chrono_literals;
using tesra::ai::ClassifyOptions;
using tesra::ai::KestleResult;
using tesra::ai::KestleSidecar;
using tesra::test::await;
using tesra::test::FakeKestle;
using tesra::test::words;

namespace {

class KestleSidecarTest : public testing::Test {
protected:
    // Turns a missing result into an empty list, so a failed request shows up as a plain mismatch
    // instead of a read from an empty optional.
    QStringList tagsOf(const std::optional<KestleResult>& result) { return result ? result->tags : QStringList{}; }
    // The fixed arguments mean no context, no label asked for and machine learning allowed.
    std::optional<KestleResult> classify(const QString& text) {
        return await(sidecar.classifyText(text, std::nullopt, false, true));
    }

    // The order matters: members are destroyed in reverse, so the sidecar goes before the clock
    // and the fake program it works with.
    FakeKestle fake;
    tesra::ManualTime time;
    KestleSidecar sidecar{FakeKestle::program(), time};
};

TEST_F(KestleSidecarTest, TextGoesToTheClassifyServerAsOneJsonLine) {
    const tesra::json::Object context{{QStringLiteral("app"), QStringLiteral("Notes")}};
    const auto result = await(sidecar.classifyText(QStringLiteral("Hello"), context, false, true));

    ASSERT_TRUE(result);
    EXPECT_EQ(result->tags, QStringList({"fake", "serve"}));
    EXPECT_EQ(result->labelTags, QStringList({"Label"}));
    EXPECT_EQ(result->preview, "Hello");
    EXPECT_EQ(result->vector, QList<double>({0.25, 0.5}));
    EXPECT_EQ(result->chunks, QList<QList<double>>({{1.0, 2.0}}));
    EXPECT_EQ(result->model, "fake-embed");
    // Nothing has set a speed yet, so "balanced" is the sidecar's default.
    EXPECT_EQ(fake.commandLines(),
              QList<QStringList>{words("classify --serve --compact --speed balanced --offline --vectors")});
    EXPECT_EQ(fake.inputLines(),
              QStringList{R"({"kind":"string","label":false,"text":"Hello","context":{"app":"Notes"}})"});
}

TEST_F(KestleSidecarTest, FileRequestsAndAnEmptyContext) {
    (void)await(sidecar.classifyText(QStringLiteral("x"), tesra::json::Object{}, true, true));
    (void)await(sidecar.classifyPath(QStringLiteral("/blobs/a b.png"), QStringLiteral("image"),
                                     ClassifyOptions{.label = true}));
    // An empty context object is left out of the request, just as an absent one is. The space in
    // the path needs no quoting, because the path travels inside JSON and not on a command line.
    EXPECT_EQ(fake.inputLines(), QStringList({R"({"kind":"string","label":true,"text":"x"})",
                                              R"({"kind":"image","label":true,"path":"/blobs/a b.png"})"}));
}

TEST_F(KestleSidecarTest, ServerArgumentsFollowOptionsAndSettings) {
    struct Case {
        ClassifyOptions options;
        bool labelAll;
        const char* speed;
        const char* want;
    };
    // Turning machine learning off overrides the finer options. The third case has embeddings on
    // and image tags and OCR off, yet the result holds just --no-ml and --label: no --vectors,
    // --offline, --no-ocr or --no-image-tags. The last case shows that the label-all setting adds
    // --label even when the options do not ask for it.
    const Case cases[] = {
        {{}, false, "balanced", "--speed balanced --offline --vectors"},
        {{.embeddings = false, .imageTags = false, .ocr = false},
         false,
         "fast",
         "--speed fast --offline --no-ocr --no-image-tags"},
        {{.mlAllowed = false, .embeddings = true, .imageTags = false, .ocr = false, .label = true},
         false,
         "gentle",
         "--speed gentle --no-ml --label"},
        {{}, true, "balanced", "--speed balanced --offline --vectors --label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        sidecar.setLabelAll(c.labelAll);
        sidecar.setSpeed(QString::fromLatin1(c.speed));
        EXPECT_EQ(sidecar.serverArguments(c.options), words(c.want));
    }
}

TEST_F(KestleSidecarTest, ServerIsReusedUntilTheArgumentsChange) {
    (void)classify(QStringLiteral("one"));
    (void)classify(QStringLiteral("two"));
    ASSERT_EQ(fake.starts().size(), 1);

    // Turning OCR off adds --no-ocr to the server arguments. The running server was started
    // without it, so it cannot take this request and a second one is started.
    const auto photo =
        await(sidecar.classifyPath(QStringLiteral("/p.png"), QStringLiteral("image"), ClassifyOptions{.ocr = false}));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->preview, "/p.png");
    ASSERT_EQ(fake.starts().size(), 2);
    EXPECT_EQ(fake.starts()[1].argv, words("classify --serve --compact --speed balanced --offline --vectors --no-ocr"));

    // A changed speed reaches the server once the repository stops it.
    sidecar.setSpeed(QStringLiteral("gentle"));
    sidecar.stopServer();
    (void)await(sidecar.classifyPath(QStringLiteral("/p.png"), QStringLiteral("image"), ClassifyOptions{.ocr = false}));
    ASSERT_EQ(fake.starts().size(), 3);
    EXPECT_EQ(fake.starts()[2].argv, words("classify --serve --compact --speed gentle --offline --vectors --no-ocr"));
}

TEST_F(KestleSidecarTest, FailedServerAnswersFallBackToAOneShotRun) {
    struct Case {
        const char* serve;
        bool serverSurvives;
    };
    // An error answer is still a well-formed reply, so that server is kept. After the other
    // failures it is given up, and the next request has to start a new one.
    for (const Case c : {Case{"error", true}, Case{"garbage", false}, Case{"badtype", false}, Case{"non_utf8", false},
                         Case{"exit", false}}) {
        SCOPED_TRACE(c.serve);
        // Each case gets its own program and client, so a server left running by one case cannot
        // lower the start count of the next.
        FakeKestle fresh;
        KestleSidecar client(FakeKestle::program(), time);
        fresh.script({{"serve", c.serve}});

        const auto result = await(client.classifyText(QStringLiteral("Hello"), std::nullopt, false, true));
        EXPECT_EQ(tagsOf(result), QStringList({"fake", "oneshot"}));
        ASSERT_EQ(fresh.starts().size(), 2);
        EXPECT_EQ(fresh.starts()[1].argv, words("classify --compact --speed balanced --offline --vectors --stdin"));
        // The one-shot run reads the bare text from standard input, not the JSON line that the
        // server gets.
        EXPECT_EQ(fresh.inputs().last().line, "Hello");

        (void)await(client.classifyText(QStringLiteral("again"), std::nullopt, false, true));
        const auto starts = fresh.starts();
        // One-shot runs also count as starts, so servers are picked out by their flag. With
        // "error" the two requests give one server and two one-shot runs; with "garbage" they give
        // two of each.
        const auto servers = std::count_if(starts.cbegin(), starts.cend(),
                                           [](const FakeKestle::Start& s) { return s.argv.contains("--serve"); });
        EXPECT_EQ(servers, c.serverSurvives ? 1 : 2);
    }
}

// Label-all is a setting for the server, so it must not leak into the fallback. Request "a" asks
// for no label and its one-shot run has no --label. Request "b" asks for one and forbids machine
// learning, which changes the server arguments, forces a second server and puts --no-ml --label on
// both of its command lines.
TEST_F(KestleSidecarTest, OneShotTakesTheRequestLabelNotTheServerOne) {
    fake.script({{"serve", "error"}});
    sidecar.setLabelAll(true);
    (void)classify(QStringLiteral("a"));
    (void)await(sidecar.classifyText(QStringLiteral("b"), std::nullopt, true, false));
    const auto lines = fake.commandLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], words("classify --compact --speed balanced --offline --vectors --stdin"));
    EXPECT_EQ(lines[2], words("classify --serve --compact --speed balanced --no-ml --label"));
    EXPECT_EQ(lines[3], words("classify --compact --speed balanced --no-ml --label --stdin"));
}

// The server script always answers with an error, so the outcome depends on the one-shot run
// alone. There is no third attempt: when that run fails too, the caller gets no result.
TEST_F(KestleSidecarTest, OneShotAnswers) {
    struct Case {
        const char* classify;
        bool found;
    };
    for (const Case c : {Case{"ok", true}, Case{"noise", true}, Case{"error", false}, Case{"fail", false},
                         Case{"garbage", false}, Case{"badtype", false}, Case{"non_utf8", false}}) {
        SCOPED_TRACE(c.classify);
        fake.script({{"serve", "error"}, {"classify", c.classify}});
        EXPECT_EQ(classify(QStringLiteral("Hello")).has_value(), c.found);
    }
}

TEST_F(KestleSidecarTest, TimedOutServerIsKilledAndItsLateAnswerIgnored) {
    fake.script({{"serve", "slow_once"}});
    auto first = sidecar.classifyText(QStringLiteral("first"), std::nullopt, false, true);
    // The request must have reached the server before the clock moves, otherwise there would be no
    // late answer to guard against.
    ASSERT_TRUE(fake.waitForInputs(1));
    time.advance(KestleSidecar::kClassifyTimeout);
    const auto fallback = await(std::move(first));
    EXPECT_EQ(tagsOf(fallback), QStringList({"fake", "oneshot"}));

    // The slow server would answer "first" now; the next request must get its own answer from a new server.
    const auto second = classify(QStringLiteral("second"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->preview, "second");
    EXPECT_EQ(second->tags, QStringList({"fake", "serve"}));
    const auto starts = fake.starts();
    // The three starts are the slow server, the one-shot run for "first" and the new server for
    // "second". Comparing entries 0 and 2 therefore compares the two servers.
    ASSERT_EQ(starts.size(), 3);
    EXPECT_NE(starts[2].pid, starts[0].pid);
}

// The preview echoes the text that was sent, so an answer taken from the wrong line would show.
// The single start proves that stray lines cause neither a restart nor a fallback.
TEST_F(KestleSidecarTest, UnaskedLinesNeverAnswerALaterRequest) {
    fake.script({{"serve", "stray"}});
    EXPECT_EQ(classify(QStringLiteral("one"))->preview, "one");
    EXPECT_EQ(classify(QStringLiteral("two"))->preview, "two");
    EXPECT_EQ(fake.starts().size(), 1);
}

TEST_F(KestleSidecarTest, RequestsQueueOnOneServer) {
    auto a = sidecar.classifyText(QStringLiteral("a"), std::nullopt, false, true);
    auto b = sidecar.classifyText(QStringLiteral("b"), std::nullopt, false, true);
    auto c = sidecar.classifyText(QStringLiteral("c"), std::nullopt, false, true);
    // Awaiting the last request first checks that the queue moves on by itself: "c" must finish
    // although nobody has collected "a" or "b" yet.
    EXPECT_EQ(await(std::move(c))->preview, "c");
    EXPECT_EQ(await(std::move(a))->preview, "a");
    EXPECT_EQ(await(std::move(b))->preview, "b");
    EXPECT_EQ(fake.starts().size(), 1);
    EXPECT_EQ(fake.inputLines().size(), 3);
}

TEST_F(KestleSidecarTest, ClassifyServerStopsAfterIdleTime) {
    (void)classify(QStringLiteral("a"));
    // Each request restarts the idle countdown. By the time "c" is sent, the clock has moved two
    // idle periods less two seconds since "a", yet the server is still the first one. A full idle
    // period without a request then stops it, and "d" needs a second start.
    time.advance(KestleSidecar::kClassifyIdle - 1s);
    (void)classify(QStringLiteral("b"));
    time.advance(KestleSidecar::kClassifyIdle - 1s);
    (void)classify(QStringLiteral("c"));
    EXPECT_EQ(fake.starts().size(), 1);

    time.advance(KestleSidecar::kClassifyIdle);
    (void)classify(QStringLiteral("d"));
    EXPECT_EQ(fake.starts().size(), 2);
}

TEST_F(KestleSidecarTest, EmbedWritesTheNormalisedQueryAndCachesIt) {
    fake.script({{"embed_model", "gemma"}});
    const auto vector = await(sidecar.embedQuery(QStringLiteral("  Hello \t\n  WORLD ")));
    // The fake puts the length of the line it received first in the vector: "hello world" has 11
    // characters, so the 11 also confirms the trimmed and collapsed text.
    EXPECT_EQ(vector, QList<double>({11, 1}));
    EXPECT_EQ(sidecar.model(), "gemma");
    EXPECT_EQ(fake.commandLines(), QList<QStringList>{words("--speed balanced embed --serve")});
    EXPECT_EQ(fake.inputLines(), QStringList{"hello world"});

    // The cache is keyed by the normalised text, so other spellings of the same query are answered
    // without a new input line.
    EXPECT_EQ(await(sidecar.embedQuery(QStringLiteral("hello   World"))), vector);
    EXPECT_EQ(await(sidecar.embedQuery(QStringLiteral("HELLO WORLD"))), vector);
    EXPECT_EQ(fake.inputLines().size(), 1);

    // A query of nothing but white space is empty once normalised. It gives no vector and is never
    // sent to the server.
    EXPECT_FALSE(await(sidecar.embedQuery(QStringLiteral(" \t "))));
    EXPECT_EQ(fake.inputLines().size(), 1);
}

// The 33rd query pushes out the oldest entry, q1. Asking for q2 is still a cache hit and leaves
// the count at 33, while q1 has to be sent again and makes it 34.
TEST_F(KestleSidecarTest, EmbedCacheKeepsTheLatest32Queries) {
    for (int i = 1; i <= 33; ++i)
        (void)await(sidecar.embedQuery(QStringLiteral("q%1").arg(i)));
    ASSERT_EQ(fake.inputLines().size(), 33);
    (void)await(sidecar.embedQuery(QStringLiteral("q2")));
    EXPECT_EQ(fake.inputLines().size(), 33);
    (void)await(sidecar.embedQuery(QStringLiteral("q1")));
    EXPECT_EQ(fake.inputLines().size(), 34);
}

TEST_F(KestleSidecarTest, EmbedTimeOutRestartsTheServer) {
    fake.script({{"embed", "slow_once"}});
    auto first = sidecar.embedQuery(QStringLiteral("first query"));
    ASSERT_TRUE(fake.waitForInputs(1));
    time.advance(KestleSidecar::kEmbedTimeout);
    EXPECT_FALSE(await(std::move(first)));

    // The old server's late vector for "first query" must not become the answer for "two", nor its cache entry.
    EXPECT_EQ(await(sidecar.embedQuery(QStringLiteral("two"))), QList<double>({3, 1}));
    const auto starts = fake.starts();
    // Both starts are embed servers: a timed-out query simply gives no vector, with no one-shot
    // run in between.
    ASSERT_EQ(starts.size(), 2);
    EXPECT_NE(starts[0].pid, starts[1].pid);
}

TEST_F(KestleSidecarTest, EmbedFailuresGiveNoVector) {
    struct Case {
        const char* embed;
        qsizetype servers; // started for two queries
    };
    // A readable line without a usable vector leaves the embed server running, and so does
    // garbage, which costs a classify server its life. Output that is not UTF-8, or an exit, means
    // a new server for the second query.
    for (const Case c :
         {Case{"novector", 1}, Case{"infinite", 1}, Case{"garbage", 1}, Case{"exit", 2}, Case{"non_utf8", 2}}) {
        SCOPED_TRACE(c.embed);
        FakeKestle fresh;
        KestleSidecar client(FakeKestle::program(), time);
        fresh.script({{"embed", c.embed}});
        EXPECT_FALSE(await(client.embedQuery(QStringLiteral("a"))));
        EXPECT_FALSE(await(client.embedQuery(QStringLiteral("a"))));
        EXPECT_EQ(fresh.starts().size(), c.servers);
        // The same query is sent twice and arrives twice, so a failure is not cached and a later
        // try can still succeed.
        EXPECT_EQ(fresh.inputLines().size(), 2);
    }
}

TEST_F(KestleSidecarTest, EmbedServerStopsAfterIdleTimeAndOnDispose) {
    (void)await(sidecar.embedQuery(QStringLiteral("a")));
    time.advance(KestleSidecar::kEmbedIdle - 1s);
    (void)await(sidecar.embedQuery(QStringLiteral("b")));
    EXPECT_EQ(fake.starts().size(), 1);
    time.advance(KestleSidecar::kEmbedIdle);
    (void)await(sidecar.embedQuery(QStringLiteral("c")));
    EXPECT_EQ(fake.starts().size(), 2);

    sidecar.dispose();
    (void)await(sidecar.embedQuery(QStringLiteral("d")));
    (void)classify(QStringLiteral("e"));
    // Disposing stops the embed server but leaves the sidecar usable. After the two starts so far,
    // "d" starts a new embed server and "e" a classify server, which makes four.
    EXPECT_EQ(fake.starts().size(), 4);
}

// Warming up is an ordinary embed query. Its answer also tells the sidecar the model name, which
// is then known before the first real search.
TEST_F(KestleSidecarTest, WarmUpEmbedsTheAppName) {
    await(sidecar.warmUp());
    EXPECT_EQ(fake.inputLines(), QStringList{"tesra"});
    EXPECT_EQ(sidecar.model(), "fake-embed");
}

TEST_F(KestleSidecarTest, CheckModelsReadsTheStatusOutput) {
    struct Case {
        const char* output;
        int exit;
        bool ready;
        bool labelReady;
    };
    // Readiness follows the core line and label readiness the labeling line, each on its own. In
    // the fourth case the word "present" is not enough, because that classifier line lacks
    // "(core)". In the last case a non-zero exit makes both false, although the captioner is
    // listed as present.
    const Case cases[] = {
        {"classifier (core) present 12 MB\ncaptioner (labeling) present 400 MB\n", 0, true, true},
        {"classifier (core) present\n", 0, true, false},
        {"classifier (core) MISSING\ncaptioner (labeling) present 1 MB\n", 0, false, true},
        {"captioner (labeling) MISSING\nclassifier present here\n", 0, false, false},
        {"captioner (labeling)  present\n", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A new script is enough here, since every check launches the program again and no server
        // keeps the old one.
        fake.script({{"models_status", QJsonObject{{"output", c.output}, {"exit", c.exit}}}});
        EXPECT_EQ(await(sidecar.checkModels()), c.ready);
        EXPECT_EQ(sidecar.modelsReady(), c.ready);
        EXPECT_EQ(sidecar.labelModelsReady(), c.labelReady);
    }
    EXPECT_EQ(fake.commandLines().last(), words("models status"));
}

TEST_F(KestleSidecarTest, DownloadThenChecks) {
    // The download exits with 4, yet the status check still follows it. Readiness comes from that
    // check and not from the exit code of the download.
    fake.script({{"download_exit", 4}});
    await(sidecar.downloadModels(true));
    await(sidecar.downloadModels(false));
    EXPECT_EQ(fake.commandLines(), QList<QStringList>({words("models download --label"), words("models status"),
                                                       words("models download"), words("models status")}));
    EXPECT_TRUE(sidecar.modelsReady());
}

TEST_F(KestleSidecarTest, ModelAndTagCommands) {
    // The white space around the path and the prune output is deliberate: the path must come back
    // trimmed, and the JSON must still parse to its byte count of 2500000.
    fake.script(
        {{"models_path", "  /home/u/tesra-kestle/models \n"},
         {"prune_output", " {\"freed_bytes\": 2500000}\n"},
         {"tags_bound_output",
          R"({"mapping":{"Dog":"dog"},"added":[{"tag":"cat","vec":[1,2]}],"counts":{"dog":3},"promoted":["dog"]})"}});
    EXPECT_EQ(await(sidecar.modelsPath()), "/home/u/tesra-kestle/models");
    EXPECT_EQ(await(sidecar.pruneModels()), 2500000);
    const auto vectors = await(sidecar.tagVectors());
    ASSERT_TRUE(vectors);
    EXPECT_EQ(vectors->value(QStringLiteral("dim")), tesra::json::Value(2));

    const tesra::json::Array vocabulary{tesra::json::Object{{QStringLiteral("tag"), QStringLiteral("dog")}}};
    const auto bound = await(sidecar.boundTags(vocabulary, {QStringLiteral("Dog")}));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->mapping.value(QStringLiteral("Dog")), "dog");
    EXPECT_EQ(bound->added.value(QStringLiteral("cat")), QList<double>({1, 2}));
    EXPECT_EQ(fake.inputLines().last(), R"({"vocabulary":[{"tag":"dog"}],"emitted":["Dog"]})");

    (void)await(sidecar.boundTags(vocabulary, {}, true));
    EXPECT_EQ(fake.commandLines().last(), words("tags bound --compact --reconcile"));
    EXPECT_EQ(fake.commandLines(),
              QList<QStringList>({words("models path"), words("models prune --json"), words("tags vectors --compact"),
                                  words("tags bound --compact"), words("tags bound --compact --reconcile")}));
}

// With no vocabulary, nothing emitted and no reconcile, the call returns no result without
// starting a process.
TEST_F(KestleSidecarTest, BoundTagsWithNothingEmittedRunsNothing) {
    EXPECT_FALSE(await(sidecar.boundTags({}, {})));
    EXPECT_TRUE(fake.starts().isEmpty());
}

// A hung program never holds up its caller for good: each one-shot command is stopped at its time limit.
TEST_F(KestleSidecarTest, HungOneShotCommandsAreStoppedAtTheirTimeLimit) {
    // The delay is one hour of real time, so within the test a command can end only by being
    // stopped. The server fails at once, which moves the classification straight on to its
    // one-shot run.
    fake.script({{"serve", "error"}, {"command_delay_ms", 3'600'000}});
    // Counts launches without --serve, because the classify server started first would otherwise
    // be taken for a one-shot run.
    const auto startedOneShots = [&] {
        qsizetype n = 0;
        for (const QStringList& argv : fake.commandLines())
            n += argv.contains(u"--serve") ? 0 : 1;
        return n;
    };
    auto classification = sidecar.classifyText(QStringLiteral("hello"), std::nullopt, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedOneShots() == 1; }));
    time.advance(KestleSidecar::kClassifyTimeout - 1s);
    // Gives a stop that came too early the chance to show before the check. One second short of
    // the limit the request must still be pending, and the next second ends it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(classification.isReady());
    time.advance(1s);
    EXPECT_FALSE(await(std::move(classification)));

    auto ready = sidecar.checkModels();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedOneShots() == 2; }));
    // Model commands have a limit of their own, separate from the classify timeout. A stopped
    // check reads as models not ready.
    time.advance(KestleSidecar::kCommandLimit);
    EXPECT_FALSE(await(std::move(ready)));

    // The limit counts from the launch, even when the clock moves on before the event loop has seen the program
    // start (a busy loop, or a fast program).
    auto early = sidecar.checkModels();
    time.advance(KestleSidecar::kCommandLimit);
    // These 10 seconds are real time. They bound the wait, so a command that is never stopped
    // fails the test here instead of blocking the await below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.isReady(); }, 10'000)) << "the hung command was stopped";
    EXPECT_FALSE(await(std::move(early)));
}

// Output without JSON counts as a failed command: pruning then reports 0 bytes freed, and the tag
// vectors come back as no result.
TEST_F(KestleSidecarTest, OneShotFailuresGiveDefaults) {
    fake.script({{"models_path", ""}, {"prune_output", "nothing freed"}, {"tag_vectors_output", "no json here"}});
    EXPECT_FALSE(await(sidecar.modelsPath()));
    EXPECT_EQ(await(sidecar.pruneModels()), 0);
    EXPECT_FALSE(await(sidecar.tagVectors()));
}

// The clock is never advanced here, so the failed launch itself must end each call; waiting for a
// time limit would hang. Callers get the same empty values as for a program that ran and failed.
TEST(KestleSidecarMissing, AProgramThatCannotStartGivesNothing) {
    tesra::ManualTime time;
    KestleSidecar sidecar(QStringLiteral("/nonexistent/kestle"), time);
    EXPECT_FALSE(await(sidecar.checkModels()));
    EXPECT_FALSE(await(sidecar.classifyText(QStringLiteral("x"), std::nullopt, false, true)));
    EXPECT_FALSE(await(sidecar.embedQuery(QStringLiteral("x"))));
    EXPECT_EQ(await(sidecar.pruneModels()), 0);
    EXPECT_FALSE(await(sidecar.modelsPath()));
}

} // namespace
