#include "data/repo/local_desk_repo.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/output/output_parts.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/file_io.h"
#include "support/no_items.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <type_traits>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

models::Tesra textItem(const QString& uid, qint64 created) {
    models::Tesra t;
    t.uid = uid;
    t.createdAt = created;
    t.updatedAt = created;
    t.content = QStringLiteral("text of ") + uid;
    t.byteSize = t.content->toUtf8().size();
    return t;
}

class LocalDeskRepoTest : public testing::Test {
protected:
    test::TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    std::optional<QString> computerName;
    QString hostName = QStringLiteral("workstation");

    std::unique_ptr<LocalDeskRepo> makeRepo() {
        // The names are the fixture's, so a test can change them before it builds.
        test::DeskRepoBuilder builder(dir.path(), host, time);
        builder.deps.hostName = [this] { return hostName; };
        builder.deps.computerName = [this] { return computerName; };
        builder.deps.appVersion = [] { return std::optional<QString>(QStringLiteral("1.2.3")); };
        return builder.build();
    }
    QString prefsPath() const { return dir.file(QStringLiteral("prefs.json")); }
    // A store with items already in it, written before the repository opens it.
    void seedStore(int count) {
        auto db = store::TesraDb::open(dir.file(QStringLiteral("tesras.db")));
        for (int i = 0; i < count; ++i)
            db.upsert(textItem(QStringLiteral("u%1").arg(i), 1000 + i));
    }
};

} // namespace

TEST_F(LocalDeskRepoTest, LoadWithoutPrefsWritesNothingAndTheFirstSetterWritesEveryKey) {
    host.answer("tesra/login_item", "get", true);
    auto repo = makeRepo();
    await(repo->load());
    EXPECT_FALSE(QFile::exists(prefsPath()));
    EXPECT_EQ(repo->appVersion(), QStringLiteral("1.2.3"));
    EXPECT_TRUE(repo->isEmpty());
    EXPECT_TRUE(host.callsTo("tesra/login_item", "set").isEmpty()); // already in line with the preference

    repo->settings().setPopupSize(platform::PopupSize::mini);
    EXPECT_EQ(test::readFile(prefsPath()), [] {
        prefs::Preferences p;
        p.popupSize = platform::PopupSize::mini;
        return json::writeUtf8(p.toJson());
    }());
}

TEST_F(LocalDeskRepoTest, LoadRewritesTheFileAfterTheCaptionUpgrade) {
    ASSERT_TRUE(test::writeFile(prefsPath(), R"({"rich_captions":false,"appearance":"dark"})"));
    auto repo = makeRepo();
    await(repo->load());
    const QByteArray file = test::readFile(prefsPath());
    EXPECT_TRUE(file.contains(R"("rich_captions":true)"));
    EXPECT_TRUE(file.contains(R"("describe_all_on":true)"));
    EXPECT_TRUE(file.contains(R"("appearance":"dark")"));
}

TEST_F(LocalDeskRepoTest, LaunchAtLoginFollowsThePreferenceAndARefusalTurnsItBack) {
    // No login-item channel at all: get answers false, so load asks to turn it on (the default).
    auto repo = makeRepo();
    await(repo->load());
    ASSERT_EQ(host.callsTo("tesra/login_item", "set").size(), 1);
    EXPECT_EQ(host.callsTo("tesra/login_item", "set").first().arguments, QVariant(QVariantMap{{"enable", true}}));

    QSignalSpy changed(repo.get(), &TesraRepo::changed);
    repo->settings().setLaunchAtLogin(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 2; }));
    EXPECT_FALSE(repo->prefs().launchAtLogin);
    EXPECT_TRUE(test::readFile(prefsPath()).contains(R"("launch_at_login":false)"));
}

TEST_F(LocalDeskRepoTest, LegacyItemFileIsImportedOnceSkippingBadElements) {
    const QByteArray legacy = R"([{"uid":"a","created_at":10,"content":"alpha"},{"uid":5},)"
                              R"({"uid":"b","created_at":"x"},{"uid":"c","created_at":30,"content":"gamma"}])";
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("tesras.json")), legacy));
    auto repo = makeRepo();
    await(repo->load());
    EXPECT_FALSE(repo->isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("tesras.json"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("tesras.json.imported"))));
    EXPECT_EQ(repo->account()->vaultCount, 0);
    EXPECT_EQ(repo->db()->uidByContent(QStringLiteral("gamma")), QStringLiteral("c"));
    EXPECT_EQ(repo->db()->uidByContent(QStringLiteral("alpha")), QStringLiteral("a"));
}

TEST_F(LocalDeskRepoTest, LegacyItemFileBesideAStoreWithItemsIsLeftAlone) {
    seedStore(1);
    ASSERT_TRUE(
        test::writeFile(dir.file(QStringLiteral("tesras.json")), R"([{"uid":"a","created_at":10,"content":"alpha"}])"));
    auto repo = makeRepo();
    await(repo->load());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("tesras.json"))));
    EXPECT_EQ(repo->db()->uidByContent(QStringLiteral("alpha")), std::nullopt);
}

TEST_F(LocalDeskRepoTest, LegacyMergeOfferHoldsTheOldestItems) {
    seedStore(10);
    ASSERT_TRUE(test::writeFile(prefsPath(), R"({"describe_all_on":true,"merge_offer_count":7})"));
    auto repo = makeRepo();
    await(repo->load());
    EXPECT_EQ(repo->heldCount(), 7);
    EXPECT_EQ(repo->mergeOfferCount(), 7);
    EXPECT_FALSE(test::readFile(prefsPath()).contains("merge_offer_count"));
}

// The banners' "at least N" and "at most N" checks, the history size and the account summary leave held items
// out of the item counts, and the summary still counts their bytes.
TEST_F(LocalDeskRepoTest, CountsForTheBannersLeaveHeldItemsOut) {
    seedStore(10);
    {
        auto db = store::TesraDb::open(dir.file(QStringLiteral("tesras.db")));
        db.upsert(textItem(QStringLiteral("kept"), 2000).copyWith({.promoted = true}));
        db.holdOldest(7);
    }
    auto repo = makeRepo();
    await(repo->load());
    for (const auto& [cap, want] : {std::pair{20, 4}, {4, 4}, {2, 2}, {0, 0}, {-1, 0}}) {
        SCOPED_TRACE(cap);
        EXPECT_EQ(repo->itemCountUpTo(cap), want);
    }
    EXPECT_EQ(repo->itemCountUpTo(20), repo->all().size());
    EXPECT_EQ(repo->historyCount(), 3);
    qint64 bytes = textItem(QStringLiteral("kept"), 0).byteSize;
    for (int i = 0; i < 10; ++i)
        bytes += textItem(QStringLiteral("u%1").arg(i), 0).byteSize;
    EXPECT_EQ(repo->account(), (sync::AccountInfo{.storageUsed = bytes, .vaultCount = 1, .historyCount = 0}));
    EXPECT_FALSE(repo->isEmpty());
}

TEST_F(LocalDeskRepoTest, DeviceLabel) {
    auto repo = makeRepo();
    EXPECT_EQ(repo->deviceLabel(), QStringLiteral("workstation"));
    computerName = QString(); // set, but empty: still wins over the host name
    EXPECT_EQ(repo->deviceLabel(), QString());
    computerName.reset();
    hostName.clear();
    EXPECT_EQ(repo->deviceLabel(), QStringLiteral("This PC"));
    repo->settings().setDeviceName(QStringLiteral("  Studio  "));
    EXPECT_EQ(repo->deviceLabel(), QStringLiteral("Studio"));
}

// A repository that serves only the query still owes its result window, lookups and item actions: the compiler
// says so, rather than the screens showing an empty list.
namespace {
class OnlyTheQuery : public TesraRepo {
public:
    QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                               models::SortMode) override {
        co_return;
    }
};
static_assert(std::is_abstract_v<OnlyTheQuery>);

// Editing, notes, tags, copying loose text and the largest item are owed too: a repository that answers only the
// result window, the lookups, keeping, deleting, restoring, the tag counts and copying an item still does not
// compile, where it used to answer "no note written", "0 tags renamed" and 100 MB without a word.
class OnlyReadsAndItemActions : public OnlyTheQuery {
public:
    QCoro::Task<void> loadMore() override { co_return; }
    [[nodiscard]] QList<models::Tesra> visible() const override { return {}; }
    [[nodiscard]] int matchCount() const override { return 0; }
    [[nodiscard]] bool hasMore() const override { return false; }
    [[nodiscard]] QList<models::Tesra> all() const override { return {}; }
    [[nodiscard]] std::optional<models::Tesra> byUid(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> promote(models::Tesra, bool) override { co_return; }
    QCoro::Task<void> deleteItem(models::Tesra) override { co_return; }
    QCoro::Task<void> restore(models::Tesra, std::optional<QByteArray>) override { co_return; }
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList&, bool) const override { return {}; }
    [[nodiscard]] TagFrequencies tagFrequencies(bool) const override { return {}; }
    QCoro::Task<void> putOnClipboard(models::Tesra) override { co_return; }
};
static_assert(std::is_abstract_v<OnlyReadsAndItemActions>);
// What is owed is exactly what the empty-list double answers: the rest keeps its "not offered here" answer.
static_assert(!std::is_abstract_v<test::NoItems<OnlyTheQuery>>);
} // namespace

TEST(TesraRepoDefaults, AListBackedRepositoryAnswersNeutralValues) {
    class ListRepo : public test::NoItems<TesraRepo> {
    public:
        QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                                   models::SortMode) override {
            co_return;
        }
    } repo;
    EXPECT_EQ(repo.sync(), sync::SyncState::synced());
    EXPECT_FALSE(repo.syncEnabled());
    EXPECT_EQ(repo.addReminder(QStringLiteral("u"), 1), std::nullopt);
    EXPECT_TRUE(repo.pasteStack().isEmpty());
    EXPECT_EQ(await(repo.deleteTag(QStringLiteral("t"), true)), 0);
    EXPECT_THROW(await(repo.createShare(models::Tesra{}, false, 60)), account::ShareException);
    models::Tesra file;
    file.filename = QStringLiteral("report.pdf");
    EXPECT_EQ(await(repo.textOf(file)), QStringLiteral("report.pdf"));
    EXPECT_EQ(await(repo.textOf(models::Tesra{})), std::nullopt);
    EXPECT_EQ(repo.itemCountUpTo(20), 0);

    // Without a cheaper way, the count comes from the whole list.
    class ThreeItems : public decltype(repo) {
    public:
        [[nodiscard]] QList<models::Tesra> all() const override { return QList<models::Tesra>(3); }
    } three;
    EXPECT_EQ(three.itemCountUpTo(2), 2);
    EXPECT_EQ(three.itemCountUpTo(20), 3);
}

// The desktop repository hands every preference read and hint of the screens to its preference part: one it
// forgot would answer the interface's "not offered here" value (off, none, 0) whatever the user set.
TEST_F(LocalDeskRepoTest, TheScreensReadEveryPreferenceAndHintTheUserSet) {
    auto repo = makeRepo();
    await(repo->load());
    TesraRepo& screens = *repo;
    prefs::PreferenceSettings& settings = repo->settings();
    const prefs::Preferences defaults;
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<QVariant()> read;
        QVariant want;
    };
    const QList<Case> cases{
        {"largest item", [&] { settings.setMaxItemMb(3); }, [&] { return QVariant(screens.maxItemBytes()); },
         QVariant(qint64(3) * 1'048'576)},
        {"save folder", [&] { settings.setSaveDir(QStringLiteral("/s")); },
         [&] { return QVariant(screens.saveDir().value_or(QString())); }, QVariant(QStringLiteral("/s"))},
        {"reminders", [&] { settings.setReminders(!defaults.reminders); },
         [&] { return QVariant(screens.reminders()); }, QVariant(!defaults.reminders)},
        {"paste stack", [&] { settings.setPasteStack(!defaults.pasteStackOn); },
         [&] { return QVariant(screens.pasteStackOn()); }, QVariant(!defaults.pasteStackOn)},
        {"keep sound", [&] { settings.setPromotionSound(!defaults.promotionSound); },
         [&] { return QVariant(screens.promotionSound()); }, QVariant(!defaults.promotionSound)},
        {"combine", [&] { settings.setMultiCombine(!defaults.multiCombine); },
         [&] { return QVariant(screens.multiCombine()); }, QVariant(!defaults.multiCombine)},
        {"keep hotkey", [&] { settings.setPromoteHotkey(prefs::Preferences::defaultStackPopHotkey()); },
         [&] { return QVariant(screens.keepHotkeyLabel()); },
         QVariant(prefs::Preferences::defaultStackPopHotkey().display())},
        {"coach marks", [&] { await(screens.markCoachMarksSeen()); },
         [&] { return QVariant(screens.coachMarksSeen()); }, QVariant(true)},
        {"keep hint", [&] { await(screens.markKeepHintShown()); }, [&] { return QVariant(screens.keepHintShown()); },
         QVariant(true)},
        {"second vault notice", [&] { await(screens.markSecondVaultNoticeDismissed()); },
         [&] { return QVariant(screens.secondVaultNoticeDismissed()); }, QVariant(true)},
        {"add-phone nudge", [&] { await(screens.markAddPhoneNudgeShown()); },
         [&] { return QVariant(screens.addPhoneNudgeShown()); }, QVariant(true)},
        {"sync nudge", [&] { await(screens.snoozeSyncNudge(77)); },
         [&] { return QVariant(screens.syncNudgeSnoozedUntil()); }, QVariant(qint64(77))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.read(), c.want) << "already answered before the change";
        c.set();
        EXPECT_EQ(c.read(), c.want);
    }
}

TEST_F(LocalDeskRepoTest, ResultWindowStackAndRemindersWorkThroughTheRepository) {
    auto repo = makeRepo();
    await(repo->load());
    repo->capture().captureText(QStringLiteral("deploy checklist for the server"));
    repo->capture().captureText(QStringLiteral("grocery list: apples"));
    await(repo->setQuery(QStringLiteral("server"), models::Scope::all, std::nullopt, std::nullopt,
                         models::SortMode::relevance));
    ASSERT_EQ(repo->visible().size(), 1);
    EXPECT_EQ(repo->matchCount(), 1);
    const models::Tesra found = repo->visible().first();

    repo->settings().setPasteStack(true);
    repo->pushStackAll(repo->all());
    EXPECT_FALSE(repo->pasteStack().isEmpty());
    // Peeking shows the next item to paste and leaves it there.
    const auto next = repo->output().stack().peek();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->uid, repo->pasteStack().first().uid);
    EXPECT_EQ(repo->output().stack().pop()->uid, next->uid);
    repo->settings().setPasteStack(false); // turning the stack off empties it
    EXPECT_TRUE(repo->pasteStack().isEmpty());

    const auto id = repo->addReminder(found.uid, time.nowMs() + 60'000);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(repo->remindersFor(found.uid).size(), 1);
    repo->clearReminder(*id);
    EXPECT_TRUE(repo->remindersFor(found.uid).isEmpty());
}

TEST_F(LocalDeskRepoTest, AStoreThatCannotOpenStopsLoadAfterTheEarlierSteps) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tesras.db"))); // a folder where the database belongs
    ASSERT_TRUE(test::writeFile(prefsPath(), R"({"appearance":"dark"})"));
    auto repo = makeRepo();
    EXPECT_ANY_THROW(await(repo->load()));
    // Steps before the store ran: the caption upgrade was written back.
    EXPECT_TRUE(test::readFile(prefsPath()).contains(R"("describe_all_on":true)"));
    // Steps after it did not: the login item was left alone (a start that fails must not come back at the next
    // login), and no delayed work was scheduled.
    EXPECT_TRUE(host.callsTo("tesra/login_item", "get").isEmpty());
    EXPECT_TRUE(host.callsTo("tesra/login_item", "set").isEmpty());
    EXPECT_EQ(time.pendingTimers(), 0);
    EXPECT_EQ(repo->db(), nullptr);
}

namespace {

// Every file of a folder, with its bytes.
QMap<QString, QByteArray> folderFiles(const QString& path) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(file.fileName(), test::readFile(file.filePath()));
    return files;
}

} // namespace

// The store refused at start says nothing in its folder was changed: the check that refuses it opens the store
// without writing, so no write-ahead log or shared-memory file appears beside it, and not a byte of it changes,
// while the refusal shows and after.
TEST_F(LocalDeskRepoTest, AStoreWithADamagedItemPageIsRefusedWithoutAFileOfItsFolderChanged) {
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        // The newest items sit in the middle of the table, where the page that holds them is read only once the
        // store is open, for the first page of results.
        auto db = store::TesraDb::open(path);
        for (int i = 0; i < 400; ++i) {
            models::Tesra item = textItem(QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')),
                                          i >= 180 && i < 220 ? 100'000 + i : 1000 + i);
            item.content = item.content.value_or(QString()) + QString(300, u'x');
            db.upsert(item);
        }
    }
    {
        // Read as an immutable file: a read-only connection would leave a write-ahead log of its own behind.
        sql::Database db =
            sql::Database::open(QStringLiteral("file:%1?immutable=1").arg(path), sql::Database::Access::readOnly);
        sql::Statement size = db.prepare(QStringLiteral("PRAGMA page_size"));
        ASSERT_TRUE(size.step());
        const qint64 pageSize = size.int64(0);
        // The leaves of the items' tree in the order of their rows: the middle one holds the newest.
        sql::Statement leaves = db.prepare(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'tesras' AND pagetype = 'leaf' ORDER BY path"));
        QList<qint64> pages;
        while (leaves.step())
            pages << leaves.int64(0);
        ASSERT_GE(pages.size(), 5);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((pages[pages.size() / 2] - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(int(pageSize), '\xa5')), pageSize);
    }
    const QMap<QString, QByteArray> before = folderFiles(dir.path());
    ASSERT_EQ(before.keys(), QStringList{QStringLiteral("tesras.db")});

    host.answer("tesra/login_item", "get", true);
    auto repo = makeRepo();
    EXPECT_ANY_THROW(await(repo->load()));
    const QString shown = folderFiles(dir.path()).keys().join(u' ');
    EXPECT_EQ(shown, QStringLiteral("tesras.db")) << "while the refusal shows: " << shown.toStdString();
    repo.reset();
    const QMap<QString, QByteArray> after = folderFiles(dir.path());
    EXPECT_EQ(after.keys().join(u' '), QStringLiteral("tesras.db")) << after.keys().join(u' ').toStdString();
    EXPECT_TRUE(after == before) << "the store's bytes changed";
}
