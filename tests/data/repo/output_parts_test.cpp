/*
 * Runs the output parts as one assembled set over an in-memory database, a fake host, a fake
 * toolkit clipboard and a hand-moved clock. The fixture supplies the hooks OutputContext asks for
 * and keeps what some of them report, such as remembered texts and the number of stack changes. A
 * test reaches a part through parts(), acts on it, then reads those fields or queries the
 * database. Timers and clock share one ManualTime, so a delayed sweep needs an explicit advance.
 */
#include "data/repo/output/output_parts.h"

#include "data/prefs/preferences.h"
#include "data/search/personal_factors.h"
#include "data/store/tesra_db.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

const QString kClip = QStringLiteral("tesra/clipboard");

QCoro::Task<bool> blobAlwaysHere(models::Tesra) { co_return true; }

class OutputPartsTest : public testing::Test {
protected:
    OutputPartsTest() {
        prefs.personalRank = true;
        prefs.reminders = true;
        host.answer(kClip, QStringLiteral("writeSensitiveText"), true);
        db.upsert(item);
    }

    // Built on first use, so each test sets the scene and hooks first or later, as it needs.
    OutputParts& parts() {
        if (!m_parts) {
            m_parts = std::make_unique<OutputParts>(OutputContext{
                .store = [this] { return &db; },
                .prefs = prefs,
                .host = host,
                .toolkit = &toolkit,
                .clock = time,
                .timers = time,
                .ensureBlob = blobAlwaysHere,
                .blobFile = [](const models::Tesra&) { return std::optional<QString>(); },
                .rememberText = [this](const QString& text, std::optional<quint32>) { remembered.append(text); },
                .rememberBlob = [](const QByteArray&, const QString&) {},
                .pickScene = [this] { return scene; },
                .stackChanged = [this] { ++stackChanges; },
                .remindersDue = remindersDue,
                .outgoingFolder = dir.file(QStringLiteral("outgoing")),
            });
        }
        return *m_parts;
    }

    test::TempDir dir;
    store::TesraDb db = store::TesraDb::memory();
    const models::Tesra item{.uid = QStringLiteral("a"),
                             .createdAt = 1,
                             .updatedAt = 1,
                             .tags = {QStringLiteral("Work")},
                             .content = QStringLiteral("invoice 42")};
    prefs::Preferences prefs;
    platform::FakeHost host;
    FakeToolkitClipboard toolkit;
    ManualTime time;
    PickScene scene;
    QStringList remembered;
    int stackChanges = 0;
    // Empty when the parts are built, unless a test sets it first. The reminder test assigns it
    // afterwards and still expects the call, so the parts must look at this variable when a
    // reminder falls due, not at a copy taken at build time.
    ReminderSweep::DueHook remindersDue;

private:
    // Declared last, so it is destroyed first, while the database, clock and other fields its
    // lambdas use still exist.
    std::unique_ptr<OutputParts> m_parts;
};

TEST_F(OutputPartsTest, APickIsRememberedAndLearntWithTheQueryAndApplicationOfTheMomentItWasMade) {
    parts();
    // Set after the parts exist, so the pick sees this query and application only if pickScene is
    // asked at the time of the pick.
    scene = PickScene{.queryText = QStringLiteral("invoice"), .app = QStringLiteral("mail")};

    await(parts().pasteboard().putOnClipboard(item));

    EXPECT_EQ(remembered, QStringList{QStringLiteral("invoice 42")}) << "the write it causes is not captured again";
    const QStringList uids{item.uid};
    const qint64 now = time.nowSecs();
    EXPECT_TRUE(search::queryPickFactors(db, QStringLiteral("invoice"), uids, now).contains(item.uid));
    EXPECT_TRUE(search::contextFactors(db, QStringLiteral("mail"), uids, now).contains(item.uid));
}

TEST_F(OutputPartsTest, DueRemindersReachAHookInstalledAfterThePartsWereBuilt) {
    // Due 60 seconds before the present, so the first sweep already finds it overdue.
    const qint64 id = *parts().reminders().addReminder(item.uid, time.nowMs() - 60'000);
    QList<qint64> handed;
    remindersDue = [&handed](const QList<models::Reminder>& due) {
        for (const models::Reminder& reminder : due)
            handed.append(reminder.id);
    };

    parts().reminders().startAfterLoad();
    time.advance(ReminderSweep::kFirstDelay);

    EXPECT_EQ(handed, QList<qint64>{id});
}

TEST_F(OutputPartsTest, PasteStackChangesAreReported) {
    // Each call changes the stack, one by filling it and one by emptying it, so two reports are
    // expected.
    parts().stack().push(item);
    parts().stack().clear();
    EXPECT_EQ(stackChanges, 2);
}

} // namespace
