// The built program ends on a logout's SIGTERM, a terminal's Ctrl+C (SIGINT) or its closing (SIGHUP) as Quit ends it.
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace tesra::test {
namespace {

// Killed by such a signal, the program left the store's write-ahead log behind, and its next start took the run for
// a crash and read the whole index before it answered. Ended by it, the program closes the store as Quit does:
// status 0, the log folded back into the store and gone.
TEST(QuitSignals, ASignalToEndTheRunClosesTheStoreAsQuitDoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const QString data = dir.file(QStringLiteral("data"));
        const QString runtime = dir.file(QStringLiteral("run"));
        const QString share = dir.file(QStringLiteral("share"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESRA_DATA_DIR"), data);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), share);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("config")));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(TESRA_PROGRAM), {QStringLiteral("--autostart")});
        ASSERT_TRUE(program.waitForStarted(30'000));

        // The program registers its link handler once its repository has loaded.
        const QString store = data + QStringLiteral("/tesras.db");
        const QString registered = share + QStringLiteral("/applications/tesra.desktop");
        const bool running = QTest::qWaitFor([&] { return QFileInfo::exists(registered); }, 120'000);
        if (!running) program.kill();
        ASSERT_TRUE(running) << "the program did not get as far as loading its store";
        ASSERT_TRUE(QFileInfo::exists(store + QStringLiteral("-wal"))) << "the store is not open";

        ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
        const bool ended = program.waitForFinished(60'000);
        if (!ended) program.kill();
        ASSERT_TRUE(ended) << "still running a minute after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal"))) << "the store was not closed";
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
        EXPECT_TRUE(QFileInfo::exists(store));
    }
}

} // namespace
} // namespace tesra::test
