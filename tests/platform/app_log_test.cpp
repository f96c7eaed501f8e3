/*
 * Checks the log on real files in a temporary folder: line format, suppression of repeats,
 * fallback folders, crash entries and rotation. The clock is set by hand, so time stamps and the
 * five-minute window are exact. The log gets its folder from a callback, which lets a test make
 * the folder unusable and usable again while the same log object lives on.
 */
#include "platform/log/app_log.h"

#include "fakes/time/manual_time.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

// A file that cannot be opened reads as empty, so a missing log simply has no lines.
QString readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList lines(const QString& path) { return readAll(path).split(u'\n', Qt::SkipEmptyParts); }

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper, not
// the test that called it.
void writeBytes(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

class AppLogTest : public testing::Test {
protected:
    QString logs() const { return m_tmp.file(QStringLiteral("logs")); }
    QString logFile(const QString& name = QStringLiteral("tesra.log")) const { return logs() + u'/' + name; }

    // Members are initialised in this order: logs() needs m_tmp, and m_log refers to both the
    // folder and the clock.
    test::TempDir m_tmp;
    // The last digits, 042, make a missing leading zero in the milliseconds visible.
    ManualTime m_time{1'700'000'000'042};
    QString m_logsDir = logs();
    AppLog m_log{[this] { return m_logsDir; }, m_time};
};

TEST_F(AppLogTest, SyncLineIsTimeTagAndMessage) {
    m_log.appendSyncLog(QStringLiteral("pull failed: 503"));
    m_log.appendSyncLog(QStringLiteral("callback timed out"), QStringLiteral("auth"));

    const QStringList written = lines(logFile());
    ASSERT_EQ(written.size(), 2);
    // Only the milliseconds are fixed, since the rest of the local time depends on the time zone
    // of the machine.
    const QString stamp = QStringLiteral(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.042\])");
    EXPECT_TRUE(QRegularExpression(u'^' + stamp + QStringLiteral(R"( \[sync\] pull failed: 503$)"))
                    .match(written[0])
                    .hasMatch())
        << written[0].toStdString();
    EXPECT_TRUE(written[1].endsWith(QStringLiteral("] [auth] callback timed out"))) << written[1].toStdString();
    // The stamp has 23 characters, 25 with its brackets.
    EXPECT_EQ(written[0].left(25), u'[' + logTimestamp(m_time.nowLocal()) + u']');
}

// Only the last written message is remembered, so A, B, A gives three lines. The window runs from
// the written copy, not from the suppressed one: with copies at 0, 200 and 300 seconds the third
// is written. Exactly five minutes is thus already outside, 299,999 ms still inside. The tag is
// not part of the comparison.
TEST_F(AppLogTest, RepeatsOfOneMessageAreSuppressedForFiveMinutes) {
    struct Step {
        qint64 afterMs;
        const char* message;
        const char* tag;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        QStringList want; // "tag message" of the lines written
    };
    const std::vector<Case> cases = {
        {"same message 10 s apart", {{0, "A", "sync"}, {10'000, "A", "sync"}}, {"sync A"}},
        {"another message in between",
         {{0, "A", "sync"}, {1'000, "B", "sync"}, {1'000, "A", "sync"}},
         {"sync A", "sync B", "sync A"}},
        {"window counts from the last written copy",
         {{0, "A", "sync"}, {200'000, "A", "sync"}, {100'000, "A", "sync"}},
         {"sync A", "sync A"}},
        {"just inside the window", {{0, "A", "sync"}, {299'999, "A", "sync"}}, {"sync A"}},
        {"the tag does not make it new", {{0, "A", "sync"}, {5'000, "A", "auth"}}, {"sync A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logFile());
        // Each case needs a new log; the old one would still remember the last message of the case
        // before.
        AppLog log([this] { return m_logsDir; }, m_time);
        for (const Step& step : c.steps) {
            m_time.advance(step.afterMs);
            log.appendSyncLog(QString::fromLatin1(step.message), QString::fromLatin1(step.tag));
        }
        QStringList got;
        // Cutting 26 characters removes the stamp and the space after it; "[sync] A" without
        // brackets is then "sync A".
        for (const QString& line : lines(logFile()))
            got.append(line.mid(26).remove(u'[').remove(u']'));
        EXPECT_EQ(got, c.want);
    }
}

// The failed "A" is remembered as if it had been written, so its repeat one second later is
// suppressed although the folder is usable by then. The different message "B" shows that the log
// has picked up the new folder.
TEST_F(AppLogTest, FailedWriteStillCountsAndTheFolderComesBack) {
    QFile blocker(m_tmp.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    m_logsDir = blocker.fileName() + QStringLiteral("/logs"); // under a file: cannot be created

    m_log.appendSyncLog(QStringLiteral("A"));
    m_logsDir = logs();
    m_time.advance(1'000);
    m_log.appendSyncLog(QStringLiteral("A"));
    EXPECT_FALSE(QFile::exists(logFile()));

    m_log.appendSyncLog(QStringLiteral("B"));
    EXPECT_EQ(lines(logFile()).size(), 1);
}

// The data folder's disk full or read-only: the entry goes to the first fallback folder that takes it, and the
// log goes back to its own folder as soon as that can be written again.
TEST_F(AppLogTest, AnEntryTheLogsFolderCannotTakeGoesToTheFirstFallbackThatCan) {
    QFile blocker(m_tmp.file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString blocked = blocker.fileName() + QStringLiteral("/logs"); // under a file: cannot be created
    const QString state = m_tmp.file(QStringLiteral("state"));
    // The first fallback lies under the same blocking file and fails as well, so the entry has to
    // travel on to the second.
    QStringList fallbacks{blocked + QStringLiteral("/too"), state};
    m_logsDir = blocked;
    AppLog log([this] { return m_logsDir; }, m_time, [&] { return fallbacks; });

    log.appendError(QStringLiteral("disk full"), QStringLiteral("capture"));
    EXPECT_EQ(lines(state + QStringLiteral("/tesra.log")),
              QStringList{u'[' + logTimestamp(m_time.nowLocal()) + QStringLiteral("] [error] [capture] disk full")});

    m_logsDir = logs();
    log.appendError(QStringLiteral("space is back"));
    EXPECT_EQ(lines(logFile()).size(), 1);
    // Still one line here: an entry that its own folder took is not copied to the fallback.
    EXPECT_EQ(lines(state + QStringLiteral("/tesra.log")).size(), 1);
}

// White space at the end of the stack is cut, and one blank line closes the entry. An empty
// context is treated like none, without empty brackets. The same error is written in all three
// rounds at an unchanged time, so crashes are not suppressed as repeats.
TEST_F(AppLogTest, CrashEntryHasContextErrorTrimmedStackAndBlankLine) {
    struct Case {
        const char* name;
        std::optional<QString> context;
        QString head;
    };
    const std::vector<Case> cases = {
        {"with context", QStringLiteral("sync cycle"), QStringLiteral("] [sync cycle] Bad state: closed")},
        {"empty context", QString(), QStringLiteral("] Bad state: closed")},
        {"no context", std::nullopt, QStringLiteral("] Bad state: closed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logFile());
        m_log.appendCrash(QStringLiteral("Bad state: closed"), QStringLiteral("#0 main\n#1 start \n\n"), c.context);

        const QString entry = readAll(logFile());
        const QString stamp = u'[' + logTimestamp(m_time.nowLocal());
        EXPECT_EQ(entry, stamp + c.head + QStringLiteral("\n#0 main\n#1 start\n\n"));
    }
}

// The limit itself already rotates; one byte less does not. After rotation there is no current
// file until the next entry creates it.
TEST_F(AppLogTest, RotatesAtExactlyOneMebibyte) {
    for (const qint64 size : {AppLog::kRotateAtBytes - 1, AppLog::kRotateAtBytes}) {
        SCOPED_TRACE(size);
        QDir(logs()).removeRecursively();
        QDir().mkpath(logs());
        writeBytes(logFile(), size);

        m_log.rotateIfNeeded();

        const bool rotated = size >= AppLog::kRotateAtBytes;
        EXPECT_EQ(QFile::exists(logFile()), !rotated);
        EXPECT_EQ(QFile::exists(logFile(QStringLiteral("tesra.1.log"))), rotated);
    }
}

// The sizes 1, 2 and 3 serve as marks that tell which copy went where: 1 moves to place 2, 2 to
// place 3, and the old third copy disappears instead of becoming a fourth.
TEST_F(AppLogTest, RotationShiftsCopiesAndDropsTheOldest) {
    QDir().mkpath(logs());
    writeBytes(logFile(), AppLog::kRotateAtBytes);
    writeBytes(logFile(QStringLiteral("tesra.1.log")), 1);
    writeBytes(logFile(QStringLiteral("tesra.2.log")), 2);
    writeBytes(logFile(QStringLiteral("tesra.3.log")), 3);

    m_log.rotateIfNeeded();

    EXPECT_FALSE(QFile::exists(logFile()));
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("tesra.1.log"))).size(), AppLog::kRotateAtBytes);
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("tesra.2.log"))).size(), 1);
    EXPECT_EQ(QFileInfo(logFile(QStringLiteral("tesra.3.log"))).size(), 2);
    EXPECT_FALSE(QFile::exists(logFile(QStringLiteral("tesra.4.log"))));

    m_log.appendSyncLog(QStringLiteral("fresh"));
    EXPECT_EQ(lines(logFile()).size(), 1);
}

} // namespace
} // namespace tesra::platform
