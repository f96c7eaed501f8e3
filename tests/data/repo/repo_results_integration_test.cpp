// The desktop repository end to end with its result window, pasteboard output and reminder sweep: what the
// picker and the app shell see through LocalDeskRepo, over a real store, a fake host and a manual clock.
#include "data/repo/local_desk_repo.h"

#include "data/search/personal_factors.h"
#include "data/search/search_tuning.h"
#include "data/sqlite/database.h"
#include "data/store/tesra_db.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/results/result_window.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

const QString kClip = QStringLiteral("tesra/clipboard");
// A vendor's documented example access-key id: the detectors tag it "secret".
const QString kAwsKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
// Copied from a web page: the colour and font are skin the pasteboard write strips.
const QString kSkinnedHtml = QStringLiteral(R"(<span style="color: red; font-family: Arial">styled words</span>)");

models::Tesra textItem(const QString& uid, qint64 created, const QString& content) {
    models::Tesra t;
    t.uid = uid;
    t.createdAt = created;
    t.updatedAt = created;
    t.content = content;
    t.byteSize = content.toUtf8().size();
    return t;
}

// Public: the scrub cases below act on it from outside.
class RepoResults : public testing::Test {
public:
    test::TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    FakeToolkitClipboard toolkit;
    std::unique_ptr<LocalDeskRepo> repo;
    // The pasteboard's change count as the host reports it: every write, ours or another application's, bumps it.
    qint64 changeCount = 7;
    QList<QList<models::Reminder>> dueCalls;

    RepoResults() {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        host.answerWith(kClip, QStringLiteral("changeCount"), [this](const QVariant&) { return changeCount; });
        host.answerWith(kClip, QStringLiteral("clear"), [this](const QVariant&) {
            ++changeCount;
            return true;
        });
        for (const char* method : {"writeSensitiveText", "writeRich"}) {
            host.answerWith(kClip, QString::fromLatin1(method), [this](const QVariant&) {
                ++changeCount;
                return true;
            });
        }
    }

    // Writes straight into the store before the repository opens it, as a previous run would have left it.
    void seed(const std::function<void(store::TesraDb&)>& fill) {
        auto db = store::TesraDb::open(dir.file(QStringLiteral("tesras.db")));
        fill(db);
    }

    void open() {
        test::DeskRepoBuilder builder(dir.path(), host, time);
        builder.machine(QStringLiteral("workstation")).deps.toolkit = &toolkit;
        repo = builder.build();
        repo->onRemindersDue = [this](const QList<models::Reminder>& due) { dueCalls.append(due); };
        await(repo->load());
    }

    store::TesraDb& db() { return *repo->db(); }

    QStringList visibleUids() const {
        QStringList uids;
        for (const models::Tesra& item : repo->visible())
            uids.append(item.uid);
        return uids;
    }

    QList<platform::FakeHost::Call> clipboardWrites() const {
        QList<platform::FakeHost::Call> writes;
        for (const auto& call : host.callsTo(kClip)) {
            if (call.method != u"changeCount") writes.append(call);
        }
        return writes;
    }
    // Two equally good matches for "invoice", one newer than the other.
    void seedInvoices() {
        seed([](store::TesraDb& db) {
            db.upsert(textItem(QStringLiteral("older"), 1000, QStringLiteral("invoice number one")));
            db.upsert(textItem(QStringLiteral("newer"), 2000, QStringLiteral("invoice number two")));
        });
    }
    QStringList searchInvoice() {
        await(repo->setQuery(QStringLiteral("invoice"), models::Scope::all, std::nullopt, std::nullopt,
                             models::SortMode::relevance));
        return visibleUids();
    }

    qsizetype clears() const { return host.callsTo(kClip, QStringLiteral("clear")).size(); }

    // The window's reads run on a worker and land a moment after the change that asked for them.
    bool windowShows(const std::function<bool()>& current) const { return QTest::qWaitFor(current); }
    bool countBecomes(int count) const {
        return windowShows([&] { return repo->matchCount() == count; });
    }
    bool firstShownIs(const std::function<bool(const models::Tesra&)>& wanted) const {
        return windowShows([&] { return !repo->visible().isEmpty() && wanted(repo->visible().front()); });
    }
};

TEST_F(RepoResults, WindowIsFilledAtLoadAndGrowsByPagesUntilEveryMatchShows) {
    seed([](store::TesraDb& db) {
        for (int i = 0; i < 120; ++i)
            db.upsert(
                textItem(QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')), 1000 + i, QStringLiteral("item %1").arg(i)));
    });
    open();
    EXPECT_EQ(repo->visible().size(), 50);
    EXPECT_EQ(repo->matchCount(), 120);
    EXPECT_TRUE(repo->hasMore());
    EXPECT_EQ(repo->visible().front().uid, QStringLiteral("u119"));

    for (const int want : {100, 120, 120}) {
        SCOPED_TRACE(want);
        await(repo->loadMore());
        EXPECT_EQ(repo->visible().size(), want);
        EXPECT_EQ(repo->matchCount(), 120);
    }
    EXPECT_FALSE(repo->hasMore());
    EXPECT_EQ(repo->visible().back().uid, QStringLiteral("u000"));
}

// A capture shows and a delete leaves as soon as the window's read lands, whether the window comes from the
// SQL page (blank query) or from the hybrid ranking of a typed one.
class RepoResultsWindow : public RepoResults, public testing::WithParamInterface<const char*> {};

TEST_P(RepoResultsWindow, CaptureAndDeleteKeepTheWindowAndTheCountCurrent) {
    const QString query = QString::fromLatin1(GetParam());
    seed([](store::TesraDb& db) {
        db.upsert(textItem(QStringLiteral("a"), 1000, QStringLiteral("harbour lights at dusk")));
        db.upsert(textItem(QStringLiteral("b"), 1001, QStringLiteral("harbour master office")));
    });
    open();
    time.advance(60'000);
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("harbour ferry timetable")));
    const auto captured = *db().uidByContent(QStringLiteral("harbour ferry timetable"));
    EXPECT_TRUE(firstShownIs([&](const models::Tesra& item) { return item.uid == captured; }));
    await(repo->setQuery(query, models::Scope::all, std::nullopt, std::nullopt, models::SortMode::relevance));
    ASSERT_EQ(repo->matchCount(), 3);
    EXPECT_TRUE(visibleUids().contains(captured));

    await(repo->deleteItem(*db().getByUid(QStringLiteral("a"))));
    EXPECT_TRUE(countBecomes(2));
    EXPECT_EQ(visibleUids().size(), 2);
    EXPECT_FALSE(visibleUids().contains(QStringLiteral("a")));
}

INSTANTIATE_TEST_SUITE_P(BlankAndRanked, RepoResultsWindow, testing::Values("", "harbour"));

TEST_F(RepoResults, ANewCaptureGoesOnTopOfALoadedWindow) {
    seed([](store::TesraDb& db) {
        for (int i = 0; i < 3; ++i)
            db.upsert(textItem(QStringLiteral("u%1").arg(i), 1000 + i, QStringLiteral("old %1").arg(i)));
    });
    open();
    ASSERT_EQ(repo->matchCount(), 3);
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("brand new")));
    EXPECT_TRUE(firstShownIs([](const models::Tesra& item) { return item.content == QStringLiteral("brand new"); }));
    EXPECT_EQ(repo->matchCount(), 4);
}

// Every write carries the sensitive marker, and the pasteboard change our own write causes comes back to the
// capture pipeline as a repeat: nothing is stored, touched or rewritten.
TEST_F(RepoResults, PutOnClipboardWritesSensitiveAndIsNotCapturedBack) {
    struct Case {
        const char* name;
        QString content;
        std::optional<QString> html;
        const char* method;
        // The host cannot write: the text goes to the toolkit's pasteboard, plain.
        bool hostRefuses = false;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("plain words"), std::nullopt, "writeSensitiveText"},
        {"rich", QStringLiteral("styled words"), kSkinnedHtml, "writeRich"},
        {"secret", kAwsKey, std::nullopt, "writeSensitiveText"},
        {"richRefused", QStringLiteral("refused words"), kSkinnedHtml, "writeRich", true},
    };
    seed([&cases](store::TesraDb& db) {
        for (const Case& c : cases) {
            models::Tesra item = textItem(QString::fromLatin1(c.name), 1000, c.content);
            if (c.html) item.rich = models::RichBody::create(models::richFingerprint(c.content), c.html, std::nullopt);
            if (c.content == kAwsKey) item.tags = {QStringLiteral("secret")};
            db.upsert(item);
        }
    });
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QString::fromLatin1(c.name);
        const models::Tesra before = *db().getByUid(uid);
        time.advance(60'000);
        host.clearCalls();
        toolkit.texts.clear();
        if (c.hostRefuses) host.fail(kClip, QString::fromLatin1(c.method));
        await(repo->putOnClipboard(before));
        host.answer(kClip, QString::fromLatin1(c.method), true);

        const auto writes = clipboardWrites();
        ASSERT_EQ(writes.size(), 1);
        EXPECT_EQ(writes[0].method, QString::fromLatin1(c.method));
        const QVariantMap args = writes[0].arguments.toMap();
        EXPECT_EQ(args.value(QStringLiteral("text")).toString(), c.content);
        if (c.html) {
            EXPECT_TRUE(args.value(QStringLiteral("sensitive")).toBool());
        }
        EXPECT_EQ(toolkit.texts, c.hostRefuses ? QStringList{c.content} : QStringList{});

        // The app shell captures the pasteboard as it now holds it.
        TextCapture echo;
        if (args.contains(QStringLiteral("html")) && !c.hostRefuses)
            echo.html = args.value(QStringLiteral("html")).toString();
        EXPECT_FALSE(repo->capture().captureText(args.value(QStringLiteral("text")).toString(), echo));
        const models::Tesra after = *db().getByUid(uid);
        EXPECT_EQ(after.updatedAt, before.updatedAt);
        EXPECT_EQ(db().richOf(uid), before.rich);
        EXPECT_EQ(repo->matchCount(), 4);
    }
}

// The window lists a long copy by its beginning, as every screen over it shows it, so no copy made after it reads or
// holds its whole text again; what uses the text (a paste, a drag through textOf) gets all of it.
TEST_F(RepoResults, TheWindowListsALongCopyByItsBeginningAndPastesItWhole) {
    QString longText = QStringLiteral("opening words");
    while (longText.size() < 3 * models::kListedTextChars)
        longText += QStringLiteral(" and more text");
    seed([&longText](store::TesraDb& db) {
        db.upsert(textItem(QStringLiteral("long"), 1001, longText));
        db.upsert(textItem(QStringLiteral("short"), 1000, QStringLiteral("short opening")));
    });
    open();
    const auto shown = [this](const QString& uid) {
        for (const models::Tesra& item : repo->visible()) {
            if (item.uid == uid) return item;
        }
        return models::Tesra{};
    };
    for (const QString& query : {QString(), QStringLiteral("opening")}) {
        SCOPED_TRACE(query.toStdString());
        await(repo->setQuery(query, models::Scope::all, std::nullopt, std::nullopt, models::SortMode::relevance));
        ASSERT_EQ(repo->matchCount(), 2);
        const models::Tesra listed = shown(QStringLiteral("long"));
        EXPECT_EQ(listed.content, longText.left(models::kListedTextChars));
        EXPECT_TRUE(listed.contentMayBeCut());
        EXPECT_EQ(shown(QStringLiteral("short")).content, QStringLiteral("short opening"));
        EXPECT_EQ(await(repo->textOf(listed)), longText);
    }
    host.clearCalls();
    await(repo->putOnClipboard(shown(QStringLiteral("long"))));
    const auto writes = clipboardWrites();
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].arguments.toMap().value(QStringLiteral("text")).toString(), longText);
}

// A full-text index damaged in a store that was closed cleanly is not checked at open: the first search that fails on
// it has it rebuilt off the UI thread, the window then finds by words what substring matching could not (an accent
// folded away), and the app shell is told once.
TEST_F(RepoResults, ASearchThatFailsOnADamagedIndexHasItRebuiltAndFindsByWordsAgain) {
    seed([](store::TesraDb& db) {
        db.upsert(textItem(QStringLiteral("dessert"), 1000, QStringLiteral("Cr\u00e8me br\u00fbl\u00e9e recipe")));
        for (int i = 0; i < 300; ++i)
            db.upsert(textItem(QStringLiteral("f%1").arg(i), 900 + i, QStringLiteral("filler line %1").arg(i)));
    });
    {
        sql::Database raw = sql::Database::open(dir.file(QStringLiteral("tesras.db")));
        raw.exec(QStringLiteral("UPDATE tesras_fts_data SET block = substr(block, 1, 4) WHERE id > 10"));
    }
    int told = 0;
    test::DeskRepoBuilder builder(dir.path(), host, time);
    builder.deps.toolkit = &toolkit;
    repo = builder.build();
    repo->onSearchIndexRebuilt = [&told] { ++told; };
    await(repo->load());
    await(repo->setQuery(QStringLiteral("creme"), models::Scope::all, std::nullopt, std::nullopt,
                         models::SortMode::relevance));
    // Whether this search or a read at load met the damage first, the repair runs off the UI thread, and the
    // window shows the current query's answer once it is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 30'000));
    EXPECT_TRUE(firstShownIs([](const models::Tesra& item) { return item.uid == QStringLiteral("dessert"); }));
    EXPECT_EQ(repo->matchCount(), 1);
    EXPECT_TRUE(db().indexIntact());
    EXPECT_EQ(told, 1);
    repo->onSearchIndexRebuilt = {};
}

TEST_F(RepoResults, PastedFileIsNotCapturedBackFromItsOutgoingCopy) {
    const QByteArray bytes("quarterly figures\n");
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("blobs"))));
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("blobs/k1")), bytes));
    seed([&bytes](store::TesraDb& db) {
        models::Tesra file = textItem(QStringLiteral("f"), 1000, QString());
        file.content.reset();
        file.kind = models::Kind::file;
        file.filename = QStringLiteral("report.txt");
        file.blobKey = QStringLiteral("k1");
        file.byteSize = bytes.size();
        db.upsert(file, true);
    });
    host.answer(kClip, QStringLiteral("writeFile"), true);
    open();
    await(repo->putOnClipboard(*db().getByUid(QStringLiteral("f"))));
    const auto writes = clipboardWrites();
    ASSERT_EQ(writes.size(), 1);
    ASSERT_EQ(writes[0].method, QStringLiteral("writeFile"));
    const QString path = writes[0].arguments.toMap().value(QStringLiteral("path")).toString();
    EXPECT_EQ(test::readFile(path), bytes);

    EXPECT_FALSE(repo->capture().captureFile(path, bytes));
    EXPECT_EQ(repo->matchCount(), 1);
}

// With tuning on, changing a knob ranks the shown query again at once.
TEST_F(RepoResults, TuningChangeRanksTheCurrentQueryAgain) {
    const QByteArray previous = qgetenv("TESRA_SEARCH_TUNING");
    qputenv("TESRA_SEARCH_TUNING", "1");
    seed([](store::TesraDb& db) {
        // The older item names the word in its title too, so the text legs rank it first.
        db.upsert(textItem(QStringLiteral("older"), 1000, QStringLiteral("invoice number one"))
                      .copyWith({.title = QStringLiteral("Invoice")}));
        db.upsert(textItem(QStringLiteral("newer"), 2000, QStringLiteral("invoice number two")));
    });
    open();
    qputenv("TESRA_SEARCH_TUNING", previous);
    ASSERT_EQ(searchInvoice().front(), QStringLiteral("older"));

    for (const char* lexical : {"fts", "tri"})
        repo->tuning().set(QString::fromLatin1(lexical), 0.0);
    repo->tuning().set(QStringLiteral("recency"), 10.0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return visibleUids().front() == u"newer"; }));
}

struct ScrubCase {
    const char* name;
    // What happens 10 s after the secret went on the pasteboard.
    std::function<void(RepoResults&)> meanwhile;
    int clearsAt30s;
    int clearsInTheEnd;
};

class RepoResultsScrub : public RepoResults, public testing::WithParamInterface<ScrubCase> {};

TEST_P(RepoResultsScrub, SecretIsClearedAfter30SecondsOnlyWhileThePasteboardStillHoldsIt) {
    seed([](store::TesraDb& db) {
        models::Tesra secret = textItem(QStringLiteral("s"), 1000, kAwsKey);
        secret.tags = {QStringLiteral("secret")};
        db.upsert(secret);
        db.upsert(textItem(QStringLiteral("p"), 1000, QStringLiteral("ordinary")));
    });
    open();
    await(repo->putOnClipboard(*db().getByUid(QStringLiteral("s"))));
    time.advance(10'000);
    GetParam().meanwhile(*this);
    time.advance(19'999);
    EXPECT_EQ(clears(), 0);
    time.advance(1);
    EXPECT_EQ(clears(), GetParam().clearsAt30s);
    time.advance(120'000);
    EXPECT_EQ(clears(), GetParam().clearsInTheEnd);
}

INSTANTIATE_TEST_SUITE_P(
    All, RepoResultsScrub,
    testing::Values(
        ScrubCase{"untouched", [](RepoResults&) {}, 1, 1},
        ScrubCase{"anotherAppCopied", [](RepoResults& t) { ++t.changeCount; }, 0, 0},
        ScrubCase{"preferenceTurnedOff", [](RepoResults& t) { t.repo->settings().setClearSecretClipboard(false); }, 0,
                  0},
        ScrubCase{"laterPasteOfOrdinaryItem",
                  [](RepoResults& t) { await(t.repo->putOnClipboard(*t.db().getByUid(QStringLiteral("p")))); }, 0, 0},
        ScrubCase{"sensitiveTextPastedLater", [](RepoResults& t) { await(t.repo->putTextOnClipboard(kAwsKey, true)); },
                  0, 1}),
    [](const testing::TestParamInfo<ScrubCase>& info) { return std::string(info.param.name); });

// Quitting does not leave a secret on the pasteboard: a pending scrub runs as the repository closes, still
// only when the pasteboard holds what we wrote.
TEST_F(RepoResults, APendingScrubRunsWhenTheRepositoryCloses) {
    seed([](store::TesraDb& db) {
        models::Tesra secret = textItem(QStringLiteral("s"), 1000, kAwsKey);
        secret.tags = {QStringLiteral("secret")};
        db.upsert(secret);
    });
    for (const bool copiedMeanwhile : {false, true}) {
        SCOPED_TRACE(copiedMeanwhile ? "another application copied meanwhile" : "untouched");
        open();
        const qsizetype clearsBefore = clears();
        await(repo->putOnClipboard(*db().getByUid(QStringLiteral("s"))));
        time.advance(10'000);
        if (copiedMeanwhile) ++changeCount;
        const qsizetype countsAsked = host.callsTo(kClip, QStringLiteral("changeCount")).size();
        repo.reset();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return host.callsTo(kClip, QStringLiteral("changeCount")).size() > countsAsked; }));
        if (copiedMeanwhile) {
            QCoreApplication::processEvents();
            EXPECT_EQ(clears(), clearsBefore);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return clears() == clearsBefore + 1; }));
        }
    }
}

TEST_F(RepoResults, OverdueReminderFiresOnceShortlyAfterLoad) {
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("prefs.json")), R"({"feature_reminders":true})"));
    qint64 reminderId = 0;
    seed([this, &reminderId](store::TesraDb& db) {
        db.upsert(textItem(QStringLiteral("r"), 1000, QStringLiteral("call the plumber")));
        reminderId = db.addReminder(QStringLiteral("r"), time.nowMs() - 3'600'000);
    });
    open();
    time.advance(4'999);
    EXPECT_TRUE(dueCalls.isEmpty());
    time.advance(1);
    ASSERT_EQ(dueCalls.size(), 1);
    ASSERT_EQ(dueCalls[0].size(), 1);
    EXPECT_EQ(dueCalls[0][0].id, reminderId);
    EXPECT_EQ(dueCalls[0][0].itemUid, QStringLiteral("r"));

    // Later sweeps hand out only what fell due since.
    const auto later = repo->addReminder(QStringLiteral("r"), time.nowMs() + 60'000);
    ASSERT_TRUE(later);
    time.advance(45'000);
    EXPECT_EQ(dueCalls.size(), 1);
    time.advance(45'000);
    ASSERT_EQ(dueCalls.size(), 2);
    EXPECT_EQ(dueCalls[1][0].id, *later);
    time.advance(450'000);
    EXPECT_EQ(dueCalls.size(), 2);
}

TEST_F(RepoResults, RemindersOffAtLoadNeverSweep) {
    seed([this](store::TesraDb& db) {
        db.upsert(textItem(QStringLiteral("r"), 1000, QStringLiteral("call the plumber")));
        db.addReminder(QStringLiteral("r"), time.nowMs() - 1);
    });
    open();
    time.advance(600'000);
    EXPECT_TRUE(dueCalls.isEmpty());
    repo->settings().setReminders(true);
    EXPECT_EQ(dueCalls.size(), 1);
}

// A pick made while an application was in front teaches the ranking: the next time the same words are typed in
// front of it, the item picked from second place comes first.
TEST_F(RepoResults, PickUnderTheAppContextFeedsPersonalRanking) {
    seedInvoices();
    open();
    const QStringList before = searchInvoice();
    ASSERT_EQ(before.size(), 2);
    const QString picked = before[1];

    repo->results().setAppContextKey(QStringLiteral("com.example.mail"));
    await(repo->putOnClipboard(*db().getByUid(picked)));
    const qint64 now = time.nowSecs();
    EXPECT_GT(search::contextFactors(db(), QStringLiteral("com.example.mail"), before, now).value(picked), 1.0);
    EXPECT_GT(search::queryPickFactors(db(), QStringLiteral("invoice"), before, now).value(picked), 1.0);
    EXPECT_FALSE(search::contextFactors(db(), QStringLiteral("com.example.editor"), before, now).contains(picked));

    EXPECT_EQ(searchInvoice().front(), picked);
}

} // namespace
