/*
 * Exercises AiSettings between three partners: the preferences it reads and writes, a host that
 * records in order what is asked of the repository, and a sidecar process played by a fake
 * program. Tests set preferences or host answers, call a setter or an awaited task, then compare
 * the recorded events and the command lines with which the fake was started. Those command lines
 * show when a server is started again and when no process was needed. Clearing vectors, removing
 * models and refreshing tag vectors are checked both for taking place and for being held back.
 */
#include "data/ai/ai_settings.h"

#include "data/ai/ai_settings_host.h"
#include "data/ai/kestle_locator.h"
#include "data/ai/kestle_sidecar.h"
#include "data/ai/tag_vectors_file.h"
#include "fakes/time/manual_time.h"
#include "support/coro.h"
#include "support/fake_kestle/fake_kestle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tesra::ai::AiSettings;
using tesra::ai::KestleSidecar;
using tesra::ai::KestleStatus;
using tesra::prefs::AnalysisSpeed;
using tesra::test::await;
using tesra::test::FakeKestle;
using tesra::test::words;

namespace {

// Records what the settings asked of the repository, in order.
class RecordingHost final : public tesra::ai::AiSettingsHost {
public:
    void savePrefs() override { events << "save"; }
    void notifyChanged() override { events << "notify"; }
    void setEnrichmentRunning(bool on) override { events << (on ? "enrich on" : "enrich off"); }
    void clearCopyContexts() override { events << "clear contexts"; }
    bool downloadingModels() const override { return downloading; }
    bool hasCachedVectors() const override { return cachedVectors; }
    void clearAllVectors() override { events << "clear vectors"; }

    QStringList events;
    // The tests set these two to choose what the settings are told by the repository.
    bool downloading = false;
    bool cachedVectors = false;
};

class AiSettingsTest : public testing::Test {
protected:
    // The settings own the sidecar. The returned reference is for the test's use while they keep
    // it.
    KestleSidecar& attach() {
        ai.attachSidecar(std::make_unique<KestleSidecar>(FakeKestle::program(), time));
        return *ai.sidecar();
    }
    // Two files of 10 bytes make 20 in total. One lies in a subfolder, so sizes and removals that
    // miss nested files show up. The fake is told to report this folder as its models path.
    QString makeModels(const QString& relative) {
        const QString folder = data.file(relative);
        QDir().mkpath(folder + "/sub");
        for (const QString& name : {QStringLiteral("a.onnx"), QStringLiteral("sub/b.bin")}) {
            QFile file(folder + u'/' + name);
            if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(10, 'x'));
        }
        fake.script({{"models_path", folder}});
        return folder;
    }

    FakeKestle fake;
    tesra::ManualTime time;
    tesra::test::TempDir data;
    tesra::prefs::Preferences prefs;
    // The settings work on this host and on the preferences above by reference, so a test can
    // change either at any time. Both are declared before the settings and therefore outlive them.
    RecordingHost host;
    // Real timers: a model removal waits briefly for the stopped servers.
    AiSettings ai{prefs, host, data.path(), tesra::QtTimerSource::instance()};
};

TEST_F(AiSettingsTest, StatusFollowsSidecarPreferencesAndModels) {
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::unavailable);
    KestleSidecar& sidecar = attach();
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::stageA);
    EXPECT_FALSE(ai.aiCapable());
    // A running download takes the place of stageA in the answer while it lasts.
    host.downloading = true;
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::downloading);
    host.downloading = false;
    // Attaching is not enough to be ready: the sidecar must first have confirmed its models.
    ASSERT_TRUE(await(sidecar.checkModels()));
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::ready);
    EXPECT_TRUE(ai.aiCapable());
    prefs.aiEmbeddings = false;
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::keywordOnly);
    // Embeddings are still off at this point, so this also shows that switching enrichment off
    // wins over keywordOnly.
    prefs.mlEnrich = false;
    EXPECT_EQ(ai.kestleStatus(), KestleStatus::off);
    EXPECT_FALSE(ai.aiCapable());
    // The statuses can be compared by rank, so their order in the enum matters.
    EXPECT_LT(KestleStatus::stageA, KestleStatus::ready);
}

TEST_F(AiSettingsTest, SettersSaveNotifyAndApplyTheirEffects) {
    ai.setMlEnrich(false);
    ai.setMlEnrich(true);
    // The order is part of the check: the preference is saved and announced before enrichment is
    // started or stopped.
    EXPECT_EQ(host.events, QStringList({"save", "notify", "enrich off", "save", "notify", "enrich on"}));

    host.events.clear();
    ai.setAiContext(true);
    ai.setAiContext(false);
    // Contexts are cleared when the preference goes on. Switching it off saves and notifies,
    // nothing more.
    EXPECT_EQ(host.events, QStringList({"save", "notify", "clear contexts", "save", "notify"}));
    EXPECT_FALSE(prefs.aiContext);

    host.events.clear();
    ai.setDescribeEverything(false);
    ai.setAiOcr(false);
    ai.setAiImageTags(false);
    ai.setAiEmbeddings(false);
    ai.setPersonalRank(false);
    ai.setDescribeItems(false); // without a sidecar, only the preference
    ai.setAnalysisSpeed(AnalysisSpeed::full);
    // Seven setters with "save" and "notify" each make 14, so none of them had a further effect on
    // the host.
    EXPECT_EQ(host.events.size(), 14);
    EXPECT_FALSE(prefs.describeEverything || prefs.aiOcr || prefs.aiImageTags || prefs.aiEmbeddings ||
                 prefs.personalRank || prefs.describeItems);
    EXPECT_EQ(prefs.analysisSpeed, AnalysisSpeed::full);
}

TEST_F(AiSettingsTest, SidecarTakesCaptionAndSpeedPreferences) {
    // Set before attaching, so the sidecar has to pick them up when it is handed over and not
    // through a setter.
    prefs.describeItems = false;
    prefs.analysisSpeed = AnalysisSpeed::gentle;
    KestleSidecar& sidecar = attach();
    EXPECT_FALSE(sidecar.labelAll());
    EXPECT_EQ(sidecar.speed(), "gentle");

    (void)await(sidecar.classifyText("a", std::nullopt, false, true));
    // The change shows with the next request, which starts a classify server with a new command
    // line. The setting full is written there as "fast".
    ai.setAnalysisSpeed(AnalysisSpeed::full);
    (void)await(sidecar.classifyText("b", std::nullopt, false, true));
    ai.setDescribeItems(true);
    (void)await(sidecar.classifyText("c", std::nullopt, false, true));
    (void)await(sidecar.embedQuery("q"));

    // Four requests gave four starts. Speed and labelling are start options, so changing either
    // needs a new server, and embedding runs in a server apart from classifying.
    EXPECT_EQ(fake.commandLines(),
              QList<QStringList>({words("classify --serve --compact --speed gentle --offline --vectors"),
                                  words("classify --serve --compact --speed fast --offline --vectors"),
                                  words("classify --serve --compact --speed fast --offline --vectors --label"),
                                  words("--speed fast embed --serve")}));
}

TEST_F(AiSettingsTest, RemovalIsRefusedWhileEnrichmentMayUseTheModels) {
    const QString models = makeModels("tesra-kestle/models");
    EXPECT_EQ(await(ai.removeModels()), 0); // no sidecar
    attach();
    // The obstacles are taken away one at a time, so each call is refused for a reason of its own:
    // no sidecar, enrichment on, then a download in progress.
    EXPECT_EQ(await(ai.removeModels()), 0); // enrichment on
    prefs.mlEnrich = false;
    host.downloading = true;
    EXPECT_EQ(await(ai.removeModels()), 0);
    // A refusal leaves no trace: the files stay, no process was started, and not even a
    // notification went out.
    EXPECT_TRUE(QFile::exists(models + "/a.onnx"));
    EXPECT_TRUE(fake.starts().isEmpty());
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(AiSettingsTest, RemovalEmptiesOnlyAFolderThatPassesTheChecks) {
    struct Case {
        const char* folder;
        bool kestleHome;
        bool emptied;
    };
    // Taken together: the folder must be called models, and it must either lie in tesra-kestle or
    // the home variable must be set. With the variable set, elsewhere/models is emptied but
    // tesra-kestle/weights is not.
    const Case cases[] = {{"tesra-kestle/models", false, true},
                          {"elsewhere/models", false, false},
                          {"elsewhere/models", true, true},
                          {"tesra-kestle/weights", true, false}};
    prefs.mlEnrich = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // New settings for each case, so that nothing remembered about an earlier folder carries
        // over.
        AiSettings settings(prefs, host, data.path(), tesra::QtTimerSource::instance());
        settings.attachSidecar(std::make_unique<KestleSidecar>(FakeKestle::program(), time));
        const QString models = makeModels(QString::fromLatin1(c.folder));
        // Its value is not a parent of the test folder, so what counts in these cases is that the
        // variable is set. It is removed right after the call, before the next case can see it.
        if (c.kestleHome) qputenv(AiSettings::kKestleHomeVariable, "/anywhere");
        host.events.clear();

        // The result is the number of bytes freed, here two files of 10.
        EXPECT_EQ(await(settings.removeModels()), c.emptied ? 20 : 0);
        qunsetenv(AiSettings::kKestleHomeVariable);
        EXPECT_EQ(QFile::exists(models + "/a.onnx"), !c.emptied);
        EXPECT_FALSE(settings.removingModels());
        // Once past the preference checks there are two notifications, also when the folder is
        // then turned down. The flag for a running removal is down again in either case.
        EXPECT_EQ(host.events, QStringList({"notify", "notify"}));
    }
}

TEST_F(AiSettingsTest, RemovalStopsServersAndChecksModelsAfterwards) {
    prefs.mlEnrich = false;
    // The request below warms up an embedding server, so the removal has a running process to
    // stop.
    KestleSidecar& sidecar = attach();
    makeModels("tesra-kestle/models");
    (void)await(sidecar.embedQuery("warm"));
    EXPECT_EQ(await(ai.modelsBytes()), 20);

    EXPECT_EQ(await(ai.removeModels()), 20);
    EXPECT_EQ(await(ai.modelsBytes()), 0);
    EXPECT_TRUE(sidecar.modelsReady());
    (void)await(sidecar.embedQuery("again"));
    // The second embed line proves that the warm server was stopped. The path was asked for once
    // although three calls needed it, and the models were checked after the removal.
    EXPECT_EQ(fake.commandLines(),
              QList<QStringList>({words("--speed balanced embed --serve"), words("models path"), words("models status"),
                                  words("--speed balanced embed --serve")}));
}

TEST_F(AiSettingsTest, RetiredModelsArePrunedOnce) {
    // The generation stays 0 here, so the pruning is still due once a sidecar is attached.
    await(ai.pruneRetiredModels()); // no sidecar yet: nothing to prune with
    EXPECT_EQ(prefs.modelsPrunedGen, 0);

    attach();
    fake.script({{"prune_output", R"({"freed_bytes":1500000})"}});
    await(ai.pruneRetiredModels());
    // The first run has recorded generation 1, so this one neither starts a process nor saves.
    await(ai.pruneRetiredModels());
    EXPECT_EQ(prefs.modelsPrunedGen, 1);
    EXPECT_EQ(host.events, QStringList{"save"});
    EXPECT_EQ(fake.commandLines(), QList<QStringList>{words("models prune --json")});
}

TEST_F(AiSettingsTest, AChangedEmbeddingModelClearsVectorsOnce) {
    struct Case {
        std::optional<QString> recorded;
        bool cachedVectors;
        std::optional<QString> reported;
        std::optional<QString> want;
        QStringList events;
    };
    const QString legacy = QString::fromLatin1(AiSettings::kLegacyVectorModel);
    // With no recorded model, cached vectors are taken to come from the legacy one: reporting the
    // legacy name just records it, while "new" clears them. Without cached vectors there is
    // nothing to clear. A recorded name that differs clears even if the host reports no cached
    // vectors, and a missing report changes nothing.
    const Case cases[] = {
        {std::nullopt, true, legacy, legacy, {"save"}},
        {std::nullopt, true, "new", "new", {"save", "clear vectors", "notify"}},
        {std::nullopt, false, "new", "new", {"save"}},
        {"old", false, "new", "new", {"save", "clear vectors", "notify"}},
        {"same", true, "same", "same", {}},
        {"kept", true, "", "kept", {}},
        {"kept", true, std::nullopt, "kept", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported.value_or("(none)").toStdString());
        prefs.vectorModel = c.recorded;
        host.cachedVectors = c.cachedVectors;
        host.events.clear();
        // The order in the expected events matters: the new name is saved before the vectors are
        // cleared, and the notification comes last.
        ai.noteVectorModel(c.reported);
        EXPECT_EQ(prefs.vectorModel, c.want);
        EXPECT_EQ(host.events, c.events);
    }
}

TEST_F(AiSettingsTest, TagVectorsComeFromTheFileWhenItMatches) {
    attach();
    const tesra::ai::TagVectorsFile file(data.path());
    ASSERT_TRUE(file.write(
        tesra::json::parse(QByteArray(R"({"model_version":"m1","dim":2,"tags":[{"tag":"code","vec":[1,0]}]})"))
            .toObject()));
    // Matches the model_version in the file, which is what lets the file be used without starting
    // a process.
    prefs.vectorModel = "m1";
    await(ai.loadTagVectors());
    EXPECT_EQ(ai.tagVectors().dim, 2);
    EXPECT_TRUE(fake.starts().isEmpty());

    // Vectors of another model: the sidecar's answer replaces table and file.
    prefs.vectorModel = "fake-embed";
    fake.script(
        {{"tag_vectors_output", R"({"model_version":"fake-embed","dim":3,"tags":[{"tag":"a","vec":[1,2,3]}]})"}});
    await(ai.loadTagVectors());
    EXPECT_EQ(ai.tagVectors().dim, 3);
    EXPECT_EQ(ai.tagVectors().modelVersion, "fake-embed");
    // The sidecar's answer has also been written back, replacing the two-dimensional table on
    // disk.
    EXPECT_EQ(file.read()->value("dim"), tesra::json::Value(3));
    EXPECT_EQ(fake.commandLines(), QList<QStringList>{words("tags vectors --compact")});
    EXPECT_FALSE(ai.tagVectorsRefreshing());
}

TEST_F(AiSettingsTest, TagVectorsRefreshWhenTheFileIsMissingOrBroken) {
    attach();
    await(ai.loadTagVectors());
    // There was no file to read, so this is the fake's standard answer, and the check below shows
    // it was saved.
    EXPECT_EQ(ai.tagVectors().table.keys(), QStringList{"code"});
    EXPECT_TRUE(QFile::exists(data.file("tag_vectors.json")));

    QFile broken(data.file("tag_vectors.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{oops");
    broken.close();
    fake.script({{"tag_vectors_output", "no answer"}});
    await(ai.loadTagVectors()); // the sidecar has no answer either: the table stays as it was
    EXPECT_EQ(ai.tagVectors().table.keys(), QStringList{"code"});
    // One run for the missing file and one for the broken one: the second was attempted even
    // though it brought nothing usable.
    EXPECT_EQ(fake.commandLines().size(), 2);
}

TEST_F(AiSettingsTest, ANewEmbeddingModelRefreshesTagVectorsOnceInTheBackground) {
    attach();
    // Gives the settings a table from another model, so that the next report finds it out of date.
    ai.parseTagVectors(tesra::json::Object{{"model_version", "old"}, {"dim", 2}});
    ai.noteVectorModel(QStringLiteral("fake-embed"));
    // Arrives while the first refresh is still running and must not start a second one.
    ai.noteVectorModel(QStringLiteral("fake-embed-2"));
    EXPECT_TRUE(ai.tagVectorsRefreshing());
    // The refresh runs a real process that nobody awaits, so the test waits in real time, for at
    // most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ai.tagVectorsRefreshing(); }, 10000));
    // The version comes from the sidecar's answer, not from the name reported last, which was
    // "fake-embed-2".
    EXPECT_EQ(ai.tagVectors().modelVersion, "fake-embed");
    EXPECT_EQ(fake.commandLines(), QList<QStringList>{words("tags vectors --compact")});
}

TEST_F(AiSettingsTest, LoadLocatesWarmsUpAndRecordsTheModel) {
    await(ai.startAtLoad(tesra::ai::KestleLocator{.folder = QStringLiteral(TESRA_FAKE_KESTLE_DIR)}));
    ASSERT_TRUE(ai.sidecar());
    // startAtLoad may return before the warm-up has reported a model, so the recorded name is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prefs.vectorModel.has_value(); }, 10000));
    EXPECT_EQ(prefs.vectorModel, "fake-embed");
    EXPECT_EQ(prefs.modelsPrunedGen, 1);
    EXPECT_EQ(ai.tagVectors().dim, 2);
    // Checked by content and not as a list, so the test does not depend on the order in which the
    // startup processes were launched.
    const auto lines = fake.commandLines();
    EXPECT_TRUE(lines.contains(words("models prune --json")));
    EXPECT_TRUE(lines.contains(words("--speed balanced embed --serve")));
    EXPECT_TRUE(lines.contains(words("tags vectors --compact")));
}

TEST_F(AiSettingsTest, LoadWithEnrichmentOffOnlyPrunes) {
    prefs.mlEnrich = false;
    await(ai.startAtLoad(tesra::ai::KestleLocator{.folder = QStringLiteral(TESRA_FAKE_KESTLE_DIR)}));
    // Pruning does not depend on enrichment, but neither an embedding server nor a tag vector run
    // is started.
    EXPECT_EQ(fake.commandLines(), QList<QStringList>{words("models prune --json")});

    AiSettings without(prefs, host, data.path(), time);
    // The locator is pointed at the test's data folder, where there is no sidecar program to find,
    // so the settings stay without one and the load still completes.
    await(without.startAtLoad(tesra::ai::KestleLocator{.folder = data.path()}));
    EXPECT_FALSE(without.sidecar());
    EXPECT_EQ(without.kestleStatus(), KestleStatus::unavailable);
}

} // namespace
