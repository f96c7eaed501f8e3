/*
 * Runs the self-update from download to relaunch, using a real HTTP transfer from a loopback
 * server and faked system tools. The fixture's install helper builds a SelfUpdate for each call,
 * waits for its coroutine and turns the outcome into a string, empty meaning success. Tests set up
 * the server or the runner first, call install, then look at what was left behind: the programs
 * run, the files on disk, the progress messages and the count of process ends. Failure tests
 * mainly assert absence, that no tool ran and the process was not ended.
 */
#include "app/updates/self_update.h"

#include "platform/fake/fake_process_runner.h"
#include "platform/install/installer.h"

#include "support/coro.h"
#include "support/fake_mac_install.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

using app::SelfUpdate;
using app::UpdateInfo;
using platform::FakeProcessRunner;
using platform::ProcessResult;
using namespace std::chrono_literals;

// The macOS road over a real download from a local server: hdiutil and ditto are faked, the image holds a
// bundle, and ending the process is counted.
class SelfUpdateTest : public testing::Test {
protected:
    // The members declared further down are already built when this body runs, so the folders,
    // runner and server can be used here. Every test starts with a server that can deliver a
    // complete 4000-byte image.
    SelfUpdateTest() {
        QDir().mkpath(tmp.file(QStringLiteral("downloads")));
        QDir().mkpath(paths.tempDir);
        fakeMacInstallTools(runner);
        server.contentType = "application/octet-stream";
        server.body = QByteArray(4000, 'd');
    }

    // The digest comes out as 64 lower-case hex digits.
    [[nodiscard]] QString sha256(const QByteArray& bytes) const {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // Passing no hash stands for a manifest without a checksum. The address points at the
    // fixture's own server unless a test overwrites it.
    [[nodiscard]] UpdateInfo update(std::optional<QString> sha, const QString& version = QStringLiteral("3.0")) const {
        return UpdateInfo{.version = version, .url = server.root() + QStringLiteral("/Tesra.dmg"), .sha256 = sha};
    }
    // Runs the install; the failure's type name, or empty when it ended the process.
    std::string install(const UpdateInfo& info, platform::HostOs os = platform::HostOs::MacOs) {
        // Long enough that a loaded machine's pause is no stall; only the case whose body stops waits it out.
        SelfUpdate updater(network, installer, [this] { ++ended; },
                           {.os = os, .tempRoot = tmp.file(QStringLiteral("downloads")), .stall = 2s});
        // Awaiting rethrows what the coroutine threw. Any other exception type is not caught here
        // and fails the test. An empty result only says that nothing was thrown, so tests check
        // the end count themselves.
        try {
            await(updater.installUpdate(info, [this](const QString& message) { progress.append(message); }));
        } catch (const app::SelfUpdateUnsupported&) {
            return "unsupported";
        } catch (const app::SelfUpdateFailed& failure) {
            return failure.what();
        }
        return {};
    }
    // Every file left under the download root.
    [[nodiscard]] QStringList leftFiles() const {
        // Only files are collected, at any depth, so an empty folder left behind does not appear
        // in the list.
        QStringList files;
        QDirIterator it(tmp.file(QStringLiteral("downloads")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }
    // Keeps the program and its first argument only, so a call such as attach with an image path
    // after it can be compared without knowing that path.
    [[nodiscard]] QStringList programs() const {
        QStringList list;
        for (const auto& call : runner.calls())
            list.append(call.program + (call.arguments.isEmpty() ? QString() : u' ' + call.arguments.first()));
        return list;
    }

    // The order of these members matters: the paths are made from the temporary folder, and the
    // installer is made from the runner and the paths, so each must be declared after what it
    // uses.
    TempDir tmp;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    FakeProcessRunner runner;
    platform::InstallPaths paths{.executable = QStringLiteral("/Applications/Tesra.app/Contents/MacOS/Tesra"),
                                 .target = tmp.file(QStringLiteral("Applications/Tesra.app")),
                                 .tempDir = tmp.file(QStringLiteral("mnt"))};
    platform::Installer installer{runner, paths, [] {}};
    int ended = 0;
    QStringList progress;
};

TEST_F(SelfUpdateTest, AVerifiedDownloadInstallsRelaunchesAndEnds) {
    // The manifest's hash may be upper case.
    EXPECT_EQ(install(update(sha256(server.body).toUpper())), "");
    // The order is attach, copy, detach, relaunch. The copy's source path is read back from the
    // recorded call, so this line checks its place in the sequence and not its value.
    EXPECT_EQ(programs(),
              (QStringList{kHdiutil + " attach", kDitto + " " + runner.callsTo(kDitto).first().arguments.first(),
                           kHdiutil + " detach", QStringLiteral("/bin/sh -c")}));
    // The relaunch has to be detached, since it must go on after the process that started it has
    // ended.
    EXPECT_TRUE(runner.calls().last().detached);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(progress.first(), QStringLiteral("Downloading\u2026"));
    EXPECT_TRUE(progress.contains(QStringLiteral("Downloading\u2026 100%")));
    // How many percentage messages arrive depends on how the body is split up, so only the first
    // message, the 100% one and the last two are fixed.
    EXPECT_EQ(progress.mid(progress.size() - 2),
              (QStringList{QStringLiteral("Verifying\u2026"), QStringLiteral("Installing. Tesra will restart\u2026")}));
    EXPECT_TRUE(leftFiles().isEmpty());
}

TEST_F(SelfUpdateTest, WhatCannotInstallItselfFetchesNothing) {
    struct Case {
        const char* name;
        std::optional<QString> sha;
        platform::HostOs os;
        QString url;
        std::string failure;
    };
    // The hash "ab" is no real digest, which does not matter because these cases stop before any
    // bytes exist to compare. An empty address in a row keeps the one on the local server.
    for (const Case& c :
         {Case{"no checksum", std::nullopt, platform::HostOs::MacOs, {}, "unsupported"},
          Case{"no self-installing release here", QStringLiteral("ab"), platform::HostOs::Linux, {}, "unsupported"},
          Case{"not a web address", QStringLiteral("ab"), platform::HostOs::MacOs, QStringLiteral("file:///etc/passwd"),
               "the update is not at a web address"}}) {
        SCOPED_TRACE(c.name);
        UpdateInfo info = update(c.sha);
        if (!c.url.isEmpty()) info.url = c.url;
        EXPECT_EQ(install(info, c.os), c.failure);
    }
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(runner.calls().isEmpty());
    EXPECT_TRUE(leftFiles().isEmpty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SelfUpdateTest, FailedDownloadsInstallNothing) {
    struct Case {
        const char* name;
        int status;
        bool stall;
        std::string failure;
    };
    // The body that stops runs into the 2 s stall limit. Its expected text is empty, which selects
    // the looser check on the start of the message below.
    for (const Case& c : {Case{"not found", 404, false, "update download failed: HTTP 404"},
                          Case{"a body that stops", 200, true, ""}}) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.stallBody = c.stall;
        const std::string failure = install(update(sha256(server.body)));
        if (c.failure.empty()) {
            EXPECT_TRUE(failure.starts_with("update download failed")) << failure;
        } else {
            EXPECT_EQ(failure, c.failure);
        }
    }
    EXPECT_TRUE(runner.calls().isEmpty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SelfUpdateTest, ACorruptDownloadIsDeleted) {
    // The expected hash is well formed but belongs to other bytes, so the comparison itself is
    // what fails, after a complete download.
    EXPECT_EQ(install(update(sha256("something else"))), "installer hash mismatch");
    EXPECT_TRUE(leftFiles().isEmpty());
    EXPECT_TRUE(runner.calls().isEmpty());
}

TEST_F(SelfUpdateTest, WithoutALengthThereAreNoPercentages) {
    // Without a total there is nothing to divide by, so the whole progress list is exactly three
    // messages.
    server.noContentLength = true;
    EXPECT_EQ(install(update(sha256(server.body))), "");
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Downloading\u2026"), QStringLiteral("Verifying\u2026"),
                                     QStringLiteral("Installing. Tesra will restart\u2026")}));
}

// The version is the manifest's to say; it never names a file.
TEST_F(SelfUpdateTest, AVersionWithPathPartsWritesOnlyInThePrivateFolder) {
    // Making hdiutil fail stops the install after the download has been verified, which leaves the
    // image on disk to be examined.
    runner.script(kHdiutil, [](const QStringList&) { return std::optional(ProcessResult{.exitCode = 1}); });
    EXPECT_EQ(install(update(sha256(server.body), QStringLiteral("99.0/../../x"))), "could not install the update");
    const QStringList files = leftFiles();
    // Exactly one file rules out a second one written elsewhere under the download root, and the
    // assertion protects the first() below.
    ASSERT_EQ(files.size(), 1);
    const QFileInfo image(files.first());
    EXPECT_EQ(image.fileName(), QStringLiteral("Tesra-update.dmg"));
    // The prefix is 13 characters long; what follows it in the folder name is not checked.
    EXPECT_EQ(image.dir().dirName().left(13), QStringLiteral("tesra-update-"));
    EXPECT_EQ(QFileInfo(image.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // Looks one level above the download root, which the file list does not cover.
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("x"))));
}

} // namespace
} // namespace tesra::test
