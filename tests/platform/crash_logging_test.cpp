/*
 * Checks what reaches tesra.log from three sources: Qt messages caught by the process-wide hook,
 * an error that ends the program, and errors caught by the guards. The first test installs the
 * hook over a recording handler, so it sees both the log and what is passed on. Apart from the
 * death test, which has a folder of its own, the tests share one log file, so they search it for
 * entries instead of comparing it whole.
 */
#include "platform/log/crash_logging.h"

#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "platform/paths/data_dir.h"
#include "scoped_env.h"
#include "support/coro.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tesra::platform {
namespace {

Q_LOGGING_CATEGORY(lcCrashTest, "tesra.crashtest")
// The store's repair logs under this name from its own thread.
Q_LOGGING_CATEGORY(lcRepairLike, "tesra.store.repair")

QString processLog() {
    // A log that cannot be opened reads as empty text. A check that something is absent would then
    // pass by itself, so it needs a check for something present beside it.
    QFile file(logsPath() + QStringLiteral("/tesra.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Qt takes a plain function pointer as message handler, which cannot carry state, so the messages
// are gathered in a global.
QStringList g_forwarded;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message) { g_forwarded.append(message); }

// The hooks are process-wide and installed once, so one test covers the whole installation.
TEST(CrashLogging, InstallsOnceRotatesAndLogsCriticalMessagesBeforeForwardingThem) {
    QDir().mkpath(logsPath());
    {
        // The block closes the file, so all its bytes are on disk before the installation looks at
        // its size. Exactly kRotateAtBytes is written: reaching the limit is already enough to
        // rotate.
        QFile big(logsPath() + QStringLiteral("/tesra.log"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(AppLog::kRotateAtBytes, 'x'));
    }
    // This must come before the installation, which forwards to whichever handler it finds in
    // place.
    const QtMessageHandler before = qInstallMessageHandler(&recordingHandler);
    if (!initCrashLogging()) {
        qInstallMessageHandler(before);
        GTEST_SKIP() << "the hooks were installed earlier in this process (repeated run)";
    }

    EXPECT_TRUE(QFile::exists(logsPath() + QStringLiteral("/tesra.1.log")));
    // Rotation only renames; no new log exists until the first entry is written.
    EXPECT_FALSE(QFile::exists(logsPath() + QStringLiteral("/tesra.log")));

    // Puts the full file back under its live name, so a second call would have something to
    // rotate. If it did, tesra.1.log would appear again. The file is then removed so that the
    // messages below start a fresh log.
    QFile::rename(logsPath() + QStringLiteral("/tesra.1.log"), logsPath() + QStringLiteral("/tesra.log"));
    EXPECT_FALSE(initCrashLogging());
    EXPECT_FALSE(QFile::exists(logsPath() + QStringLiteral("/tesra.1.log"))) << "a second call rotated again";
    QFile::remove(logsPath() + QStringLiteral("/tesra.log"));

    qCCritical(lcCrashTest) << "store is gone";
    qCWarning(lcCrashTest) << "just a warning";
    qCritical("no category here");

    const QString log = processLog();
    EXPECT_TRUE(log.contains(QStringLiteral("] [tesra.crashtest] store is gone\n"))) << log.toStdString();
    // A message without a category has no bracketed name: its text follows the first bracket
    // directly.
    EXPECT_TRUE(log.contains(QStringLiteral("] no category here\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("just a warning")));
    // The handler in place before still sees every message, and only once: the hook was not wrapped twice.
    EXPECT_EQ(g_forwarded, (QStringList{QStringLiteral("store is gone"), QStringLiteral("just a warning"),
                                        QStringLiteral("no category here")}));

    // The store's repair runs long after the start, on a thread of its own: what it did, and what it could not do,
    // is in the log, a failure as one error line.
    std::thread([] {
        qCInfo(lcRepairLike) << "the full-text index is damaged: rebuilding it";
        // At this same level lcCrashTest left no entry above; for the repair category a warning is
        // logged, and marked as an error.
        qCWarning(lcRepairLike) << "the full-text index could not be mended: disk I/O error";
    }).join();
    const QStringList lines = processLog().split(u'\n');
    // A list searched with a pattern wants the whole line to match, hence the .* at the end.
    const qsizetype noted = lines.indexOf(
        QRegularExpression(QStringLiteral(R"(^\[.*\] \[tesra.store.repair\] the full-text index is damaged.*)")));
    EXPECT_GE(noted, 0) << processLog().toStdString();
    const qsizetype failed = lines.indexOf(QRegularExpression(
        QStringLiteral(R"(^\[.*\] \[error\] \[tesra.store.repair\] the full-text index could not be mended.*)")));
    ASSERT_GE(failed, 0) << processLog().toStdString();
    // Each entry starts with a bracket, so a next line that starts otherwise would be a stack.
    // Past the end of the list value() gives an empty string, which is fine here as well.
    EXPECT_TRUE(lines.value(failed + 1).isEmpty() || lines.value(failed + 1).startsWith(u'['))
        << "followed by a stack: " << lines.value(failed + 1).toStdString();
    // Qt holds one handler at a time, so this takes out the recording handler and the hook in
    // front of it together.
    qInstallMessageHandler(before);
}

TEST(CrashLoggingDeathTest, TerminateWritesTheEscapingErrorFirst) {
    // The "threadsafe" style would run this test again from its top in a new process, with another
    // temporary folder, and the log read below would not be there.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must write into this test's folder
    test::TempDir tmp;
    test::ScopedEnv env("TESRA_DATA_DIR", tmp.path().toLocal8Bit());

    EXPECT_DEATH(
        {
            initCrashLogging();
            try {
                throw std::runtime_error("disk vanished");
            } catch (...) {
                // Called inside the catch block, where the error is still the current exception
                // and a terminate handler can get at it.
                std::terminate();
            }
        },
        "");

    QFile file(tmp.file(QStringLiteral("logs/tesra.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("] std::runtime_error: disk vanished\n"));
}

// Since this is a coroutine, the throw is stored in the task and surfaces when that is awaited,
// which is where the guard has to catch it.
QCoro::Task<int> answerOrThrow(bool fail) {
    if (fail) throw std::logic_error("no repository");
    co_return 42;
}

QCoro::Task<void> throwLater() { co_await answerOrThrow(true); }

TEST(ErrorGuard, TurnsEscapingErrorsIntoCrashEntries) {
    // A guarded function answers true or false. A guarded task gives its value, or nullopt after
    // an error; one without a value gives false.
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("start-up broke"); }, QStringLiteral("start")));
    EXPECT_EQ(test::await(guarded(answerOrThrow(false))), std::optional(42));
    EXPECT_EQ(test::await(guarded(answerOrThrow(true), QStringLiteral("enrich"))), std::nullopt);
    EXPECT_FALSE(test::await(guarded(throwLater())));

    const QString log = processLog();
    EXPECT_TRUE(log.contains(QStringLiteral("] [start] std::runtime_error: start-up broke\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] [enrich] std::logic_error: no repository\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("] std::logic_error: no repository\n")));
}

// A failure the program survives is an error, not a crash: one line, marked so, and no stack, since the stack
// where it was caught says nothing of where it was thrown.
TEST(ErrorGuard, EscapingErrorsAreErrorEntriesWithoutAStack) {
    // The names used here differ from those in the test above, because the search below takes the
    // first match in a log both tests write to.
    EXPECT_EQ(test::await(guarded(answerOrThrow(true), QStringLiteral("routine check"))), std::nullopt);
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("routine start"); }));

    const QString log = processLog();
    for (const QString& line : {QStringLiteral("] [error] [routine check] std::logic_error: no repository\n"),
                                QStringLiteral("] [error] std::runtime_error: routine start\n")}) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype at = log.indexOf(line);
        ASSERT_GE(at, 0) << log.toStdString();
        // The text searched for includes its line break, so the rest begins exactly at the
        // following line.
        const QString after = log.mid(at + line.size());
        EXPECT_TRUE(after.isEmpty() || after.startsWith(u'[')) << "followed by " << after.left(80).toStdString();
    }
}

TEST(ErrorGuard, NamesErrorsThatAreNotStandardExceptions) {
    // A thrown int has no message, so the name of its type is all there is to report.
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), QStringLiteral("int"));
    EXPECT_EQ(errorText(std::make_exception_ptr(std::out_of_range("index 7"))),
              QStringLiteral("std::out_of_range: index 7"));
    // A null pointer holds no exception and must not be rethrown to look inside, so it needs an
    // answer of its own.
    EXPECT_EQ(errorText(nullptr), QStringLiteral("unknown error"));
}

} // namespace
} // namespace tesra::platform
