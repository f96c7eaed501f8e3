#include "app/links/data_folder_claim.h"

#include "app/links/instance_channel.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace tesra::app {
namespace {

// A start cut down to its claim on the folder (tests/support/data_folder_claimer), in a process of its own with
// its own runtime folder.
class Claimer {
public:
    Claimer(const QString& dataDir, const QString& runtimeDir, const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TESRA_DATA_FOLDER_CLAIMER), QStringList{dataDir} + arguments);
    }
    ~Claimer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30'000)) m_process.kill();
        m_process.waitForFinished();
    }
    Claimer(const Claimer&) = delete;
    Claimer& operator=(const Claimer&) = delete;

    // The next line it printed; empty when none came within 30 s.
    std::string nextLine() {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30'000)) return {};
        }
        return m_process.readLine().trimmed().toStdString();
    }
    // Its status once it ended by itself; -1 when it did not within 30 s.
    int exitCode() { return m_process.waitForFinished(30'000) ? m_process.exitCode() : -1; }
    // Ends a start that runs.
    void end() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(30'000);
    }

private:
    QProcess m_process;
};

QString privateFolder(const test::TempDir& dir, const QString& name) {
    const QString path = dir.file(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The folder is held by the start that runs on it, whatever runtime folder a later start has and whatever name it
// gives the folder: a start that cannot reach the running one ends rather than run beside it on the same store.
TEST(DataFolderClaim, AStartWithAnotherRuntimeFolderOrThroughALinkEndsWhileTheFolderIsHeld) {
    test::TempDir dir;
    const QString data = privateFolder(dir, QStringLiteral("data"));
    ASSERT_TRUE(QFile::link(data, dir.file(QStringLiteral("link"))));
    const QString runA = privateFolder(dir, QStringLiteral("run-a"));
    const QString runB = privateFolder(dir, QStringLiteral("run-b"));

    Claimer first(data, runA);
    ASSERT_EQ(first.nextLine(), "run");
    for (const QString& name : {data, dir.file(QStringLiteral("link"))}) {
        SCOPED_TRACE(name.toStdString());
        Claimer other(name, runB);
        EXPECT_EQ(other.nextLine(), "unreachable");
        EXPECT_EQ(other.exitCode(), 1);
    }
    {
        Claimer later(dir.file(QStringLiteral("link")), runA, {QStringLiteral("tesra://open/x")});
        EXPECT_EQ(later.nextLine(), "handed over");
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(first.nextLine(), "received [\"tesra://open/x\"]");
    }
    // The lock went with the program that held it.
    first.end();
    Claimer next(data, runB);
    EXPECT_EQ(next.nextLine(), "run");
}

// Two starts a moment apart (a double click on the launcher): one runs and the other hands over to it, never two
// running on one store. The first to lock may not be listening yet when the second asks.
TEST(DataFolderClaim, TwoStartsAMomentApartLeaveOneRunning) {
    test::TempDir dir;
    const QString run = privateFolder(dir, QStringLiteral("run"));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QString data = privateFolder(dir, QStringLiteral("data-%1").arg(round));
        Claimer a(data, run);
        Claimer b(data, run);
        std::array outcomes{a.nextLine(), b.nextLine()};
        std::sort(outcomes.begin(), outcomes.end());
        const bool handedOver = outcomes == std::array<std::string, 2>{"handed over", "run"};
        const bool unanswered = outcomes == std::array<std::string, 2>{"run", "unanswered"};
        EXPECT_TRUE(handedOver || unanswered) << outcomes[0] << ", " << outcomes[1];
    }
}

// In the process: a holder that is not reachable is asked again until the patience runs out, then the start ends.
TEST(DataFolderClaim, AHolderThatNeverAnswersEndsTheStartOnceThePatienceRunsOut) {
    test::TempDir dir;
    const platform::DataFolderLock held = platform::DataFolderLock::tryLock(dir.path());
    ASSERT_TRUE(held.held());
    InstanceChannel channel;
    const DataFolderClaim claim = DataFolderClaim::make(dir.path(), dir.file(QStringLiteral("nobody.sock")), {},
                                                        channel, std::chrono::milliseconds(200));
    EXPECT_EQ(claim.outcome, DataFolderClaim::Outcome::unreachable);
    EXPECT_FALSE(claim.lock);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("nobody.sock")))) << "it listened beside the holder";
}

} // namespace
} // namespace tesra::app
