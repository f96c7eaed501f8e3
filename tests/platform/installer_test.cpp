/*
 * Checks that an application bundle is installed by copying it to a staging folder and swapping it
 * in, with the old copy kept when anything fails, and that an update does the same from a mounted
 * disk image. No outside tool runs: a fake process runner plays ditto and hdiutil as functions
 * working on real folders in a scratch directory, so results are read from disk. Recorded calls
 * show the order of commands. A full install also relaunches through a detached shell and calls
 * the end callback; an update leaves ending the process to its caller.
 */
#include "platform/install/installer.h"

#include "platform/fake/fake_process_runner.h"
#include "support/coro.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

const QString kDitto = QStringLiteral("/usr/bin/ditto");
const QString kHdiutil = QStringLiteral("/usr/bin/hdiutil");

// A bundle is a folder with a "version" file, so a test can tell which copy ended up where.
void makeBundle(const QString& path, const QByteArray& version) {
    QDir().mkpath(path);
    QFile file(path + QStringLiteral("/version"));
    // A failed ASSERT leaves only this function, and works only because it returns void; the
    // calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(version);
}

QByteArray versionOf(const QString& bundle) {
    QFile file(bundle + QStringLiteral("/version"));
    // A missing bundle gives a visible marker, so a failed comparison shows that the copy is gone
    // and not merely empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// /Applications, the temporary folder and a mounted image, all inside one scratch folder, with ditto faked
// as a real copy of the version file.
class InstallerTest : public testing::Test {
protected:
    InstallerTest() {
        QDir().mkpath(m_tmp.file(QStringLiteral("Applications")));
        QDir().mkpath(m_paths.tempDir);
        // The first argument is the source and the second the destination. A default result stands
        // for exit code 0, while an empty optional stands for a program that could not be started.
        m_runner.script(kDitto, [](const QStringList& args) -> std::optional<ProcessResult> {
            makeBundle(args.at(1), versionOf(args.at(0)));
            return ProcessResult{};
        });
    }

    QString source() const { return m_tmp.file(QStringLiteral("Volumes/Tesra/Tesra.app")); }

    // The order of these members matters: the paths are built from the scratch folder, and the
    // installer is given the runner and the paths. Each has to exist before the next is
    // initialised.
    test::TempDir m_tmp;
    FakeProcessRunner m_runner;
    InstallPaths m_paths{.executable = source() + QStringLiteral("/Contents/MacOS/Tesra"),
                         .target = m_tmp.file(QStringLiteral("Applications/Tesra.app")),
                         .tempDir = m_tmp.file(QStringLiteral("tmp"))};
    int m_ended = 0;
    // Counting takes the place of ending the process, which would end the test run too.
    Installer m_installer{m_runner, m_paths, [this] { ++m_ended; }};
};

TEST_F(InstallerTest, InstallReplacesTheOldCopyThenRelaunchesAndEnds) {
    makeBundle(source(), "2.0");
    makeBundle(m_paths.target, "1.0");
    // A staging folder left by an earlier attempt must be cleared, not merged with or mistaken for
    // the new copy.
    makeBundle(m_paths.staging(), "stale");

    ASSERT_TRUE(test::await(m_installer.installIntoApplications()));

    EXPECT_EQ(m_runner.callsTo(kDitto),
              (QList<FakeProcessRunner::Call>{{.program = kDitto, .arguments = {source(), m_paths.staging()}}}));
    EXPECT_EQ(versionOf(m_paths.target), "2.0");
    EXPECT_FALSE(QFile::exists(m_paths.staging()));
    EXPECT_FALSE(QFile::exists(m_paths.previous()));
    // kill -0 sends no signal and only tells whether the process still exists. The shell looks
    // every 0.2 seconds and opens the new copy once this process is gone; it runs detached so that
    // it outlives the process it waits for.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; /usr/bin/open %2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(m_paths.target);
    EXPECT_EQ(
        m_runner.callsTo(QStringLiteral("/bin/sh")),
        (QList<FakeProcessRunner::Call>{
            {.program = QStringLiteral("/bin/sh"), .arguments = {QStringLiteral("-c"), script}, .detached = true}}));
    EXPECT_EQ(m_ended, 1);
}

TEST_F(InstallerTest, RelaunchQuotesATargetPathThatNeedsIt) {
    InstallPaths paths = m_paths;
    // The path holds a space, an apostrophe and a command substitution. Single quotes keep the
    // first and last literal. The apostrophe has to close the quotes, appear escaped and open them
    // again, which gives the '\'' in the expected text.
    paths.target = QStringLiteral("/Volumes/My Apps/Tesra's $(x).app");
    Installer installer(m_runner, paths, [] {});

    EXPECT_TRUE(installer.relaunchInstalledCopyAfterExit(4242));

    EXPECT_EQ(m_runner.calls().last().arguments.last(),
              QStringLiteral("while kill -0 4242 2>/dev/null; do sleep 0.2; done; "
                             "/usr/bin/open '/Volumes/My Apps/Tesra'\\''s $(x).app'"));
}

TEST_F(InstallerTest, FailedInstallsKeepTheOldCopyAndTheProcess) {
    struct Case {
        const char* name;
        QString executable;
        FakeProcessRunner::Script ditto;
    };
    // An empty executable keeps the fixture's path. A null script means that ditto must not be
    // reached at all, which the last check of the loop relies on. In the half-way case a partial
    // copy sits in staging and has to be removed.
    const std::vector<Case> cases = {
        {"not in a bundle", QStringLiteral("/usr/bin/tesra"), nullptr},
        {"ditto fails half-way",
         {},
         [](const QStringList& args) -> std::optional<ProcessResult> {
             makeBundle(args.at(1), "partial");
             return ProcessResult{.exitCode = 1};
         }},
        {"ditto cannot start", {}, [](const QStringList&) { return std::optional<ProcessResult>(); }},
        // ditto claims success but leaves nothing to move in: the old copy must come back.
        {"new copy cannot be moved in", {}, [](const QStringList&) { return std::optional(ProcessResult{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeBundle(source(), "2.0");
        makeBundle(m_paths.target, "1.0");
        // A fresh runner per case keeps the calls of earlier cases out of the checks.
        FakeProcessRunner runner;
        if (c.ditto) runner.script(kDitto, c.ditto);
        InstallPaths paths = m_paths;
        if (!c.executable.isEmpty()) paths.executable = c.executable;
        int ended = 0;
        Installer installer(runner, paths, [&] { ++ended; });

        EXPECT_FALSE(test::await(installer.installIntoApplications()));

        EXPECT_EQ(versionOf(m_paths.target), "1.0");
        EXPECT_FALSE(QFile::exists(m_paths.staging()));
        EXPECT_FALSE(QFile::exists(m_paths.previous()));
        // After a failure nothing may be relaunched and the running process must go on, as it is
        // still the old copy.
        EXPECT_TRUE(runner.callsTo(QStringLiteral("/bin/sh")).isEmpty());
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(runner.callsTo(kDitto).isEmpty(), !c.ditto);
    }
}

// hdiutil faked as a mount that shows `imageHolds` in the mount point and an unmount that empties it again.
class UpdateTest : public InstallerTest {
protected:
    // The exit codes choose the failure: attachExit for the mount, plainDetachExit for an unmount
    // without force. A forced unmount succeeds in either case.
    void fakeImage(FakeProcessRunner& runner, bool holdsBundle, int attachExit = 0, int plainDetachExit = 0) {
        runner.script(kHdiutil, [=, this](const QStringList& args) -> std::optional<ProcessResult> {
            // The mount point is second to last for attach, where the image path follows it, and
            // last for detach, with or without -force.
            const QString mountPoint = args.at(args.size() - (args.first() == QStringLiteral("attach") ? 2 : 1));
            if (args.first() == QStringLiteral("attach")) {
                // The installer picks the folder name itself, so it is noted here for the tests to
                // compare with.
                m_mountPoint = mountPoint;
                if (attachExit == 0 && holdsBundle) makeBundle(mountPoint + QStringLiteral("/Tesra.app"), "3.0");
                return ProcessResult{.exitCode = attachExit};
            }
            if (args.contains(QStringLiteral("-force")) || plainDetachExit == 0) {
                QDir(mountPoint + QStringLiteral("/Tesra.app")).removeRecursively();
                return ProcessResult{};
            }
            // The bundle stays in the mount point, as it would in a volume that is still mounted,
            // until the forced attempt removes it.
            return ProcessResult{.exitCode = plainDetachExit};
        });
    }
    static QList<QStringList> hdiutilArguments(const FakeProcessRunner& runner) {
        QList<QStringList> list;
        for (const auto& call : runner.callsTo(kHdiutil))
            list.append(call.arguments);
        return list;
    }

    QString m_mountPoint;
    // Only the path is used; the file is never created, since the faked hdiutil does not look at
    // it.
    const QString m_image = m_tmp.file(QStringLiteral("Tesra-3.0.dmg"));
};

TEST_F(UpdateTest, MountsCopiesAndDetaches) {
    makeBundle(m_paths.target, "2.0");
    fakeImage(m_runner, true);

    ASSERT_TRUE(test::await(m_installer.installUpdateFromDiskImage(m_image)));

    // Only the start of the name is fixed; the full path comes from the attach call.
    EXPECT_TRUE(m_mountPoint.startsWith(m_paths.tempDir + QStringLiteral("/tesra-update-mnt")));
    EXPECT_EQ(hdiutilArguments(m_runner),
              (QList<QStringList>{{QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-readonly"),
                                   QStringLiteral("-mountpoint"), m_mountPoint, m_image},
                                  {QStringLiteral("detach"), m_mountPoint}}));
    EXPECT_EQ(m_runner.callsTo(kDitto).first().arguments,
              (QStringList{m_mountPoint + QStringLiteral("/Tesra.app"), m_paths.staging()}));
    EXPECT_EQ(versionOf(m_paths.target), "3.0");
    EXPECT_FALSE(QFile::exists(m_mountPoint));
    EXPECT_EQ(m_ended, 0) << "the self-update ends the process itself";
}

TEST_F(UpdateTest, FailuresCleanUpAndKeepTheOldCopy) {
    struct Case {
        const char* name;
        bool holdsBundle;
        int attachExit;
        bool detached;
    };
    // A failed mount leaves nothing to detach, so attach is the only call. An image without the
    // bundle was mounted and has to be detached again, which makes two calls. Neither case gets as
    // far as ditto.
    const std::vector<Case> cases = {
        {"image does not mount", true, 1, false},
        {"image holds no Tesra.app", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeBundle(m_paths.target, "2.0");
        FakeProcessRunner runner;
        fakeImage(runner, c.holdsBundle, c.attachExit);
        Installer installer(runner, m_paths, [] {});

        EXPECT_FALSE(test::await(installer.installUpdateFromDiskImage(m_image)));

        const QList<QStringList> calls = hdiutilArguments(runner);
        EXPECT_EQ(calls.size(), c.detached ? 2 : 1);
        EXPECT_EQ(calls.last().first(), c.detached ? QStringLiteral("detach") : QStringLiteral("attach"));
        EXPECT_TRUE(runner.callsTo(kDitto).isEmpty());
        EXPECT_EQ(versionOf(m_paths.target), "2.0");
        EXPECT_FALSE(QFile::exists(m_mountPoint));
    }
}

TEST_F(UpdateTest, ForcesTheDetachWhenThePlainOneFails) {
    // In the fake, any exit code but 0 makes the plain detach fail. No old copy is set up, so this
    // also covers an install into an empty place.
    fakeImage(m_runner, true, 0, 16);

    // Trouble with unmounting does not turn a finished copy into a failure.
    EXPECT_TRUE(test::await(m_installer.installUpdateFromDiskImage(m_image)));

    const QList<QStringList> calls = hdiutilArguments(m_runner);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1], (QStringList{QStringLiteral("detach"), m_mountPoint}));
    EXPECT_EQ(calls[2], (QStringList{QStringLiteral("detach"), QStringLiteral("-force"), m_mountPoint}));
    EXPECT_FALSE(QFile::exists(m_mountPoint));
}

TEST_F(InstallerTest, RevealsTheApplicationsFolderWithTheDesktopsOpener) {
    EXPECT_TRUE(m_installer.revealApplicationsFolder());
    ASSERT_EQ(m_runner.calls().size(), 1);
    // The folder is the one that contains the target, not the bundle itself. The opener's name is
    // not compared.
    EXPECT_EQ(m_runner.calls().first().arguments, QStringList{m_tmp.file(QStringLiteral("Applications"))});
    EXPECT_TRUE(m_runner.calls().first().detached);
}

} // namespace
} // namespace tesra::platform
