/*
 * Drives the update schedule through its timed checks, its asked-for checks and the click on an
 * announcement, and compares what the user would see. A test calls make() to wire check, installer
 * and schedule together, and sets the server's answer before the check that reads it. The manifest
 * goes from the loopback server through the check into the schedule, which reports through the
 * fake notifier and two recording callbacks. Replies arrive on the real event loop while the
 * schedule's clock stands still, so ticks need time.advance() and replies need a real wait. The
 * last test calls the text builder directly and needs none of this.
 */
#include "app/updates/update_schedule.h"

#include "app/updates/self_update.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_notifier.h"
#include "platform/fake/fake_process_runner.h"
#include "platform/install/installer.h"

#include "support/coro.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

using app::UpdateInfo;
using app::UpdateSchedule;
using Notice = std::pair<QString, QString>;
using namespace std::chrono_literals;

// In a raw string the \n stays two characters, so the JSON parser is what turns it into a line
// break. The notes begin with blank lines on purpose: the announcement must skip them and show
// "Faster search." without its spaces. Only the macOS entry carries a checksum.
const char* kManifest = R"({"version":"2.0","notes":"\n  \n  Faster search.  \nMore.",
                            "platforms":{"linux":{"url":"%1/Tesra.dmg"},"macos":{"url":"%1/Tesra.dmg","sha256":"%2"}}})";

// The schedule over the real check and installer against a manifest server on 127.0.0.1; the clock and its
// timers move only when told. The process is Linux's unless a test says macOS.
class UpdateScheduleTest : public testing::Test {
protected:
    // The clock starts at 09:05 local time, and the "Checked ..." texts expected below are counted
    // from it.
    void SetUp() override {
        qputenv("TESRA_UPDATE_MANIFEST", (server.root() + QStringLiteral("/latest.json")).toUtf8());
        time.setNowMs(QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toMSecsSinceEpoch());
        serve(QStringLiteral("0"));
    }
    void TearDown() override { qunsetenv("TESRA_UPDATE_MANIFEST"); }

    // The manifest offers 2.0 with `sha` for macOS; every other path answers with the same bytes.
    void serve(const QString& sha) { server.body = QString::fromLatin1(kManifest).arg(server.root(), sha).toUtf8(); }
    // One ManualTime serves as both clock and timers, so a single advance() fires the due timers
    // and moves the time shown in the status line. The running version is fixed at 1.0, which
    // makes a manifest with 2.0 an update and one with 1.0 up to date.
    void make(platform::HostOs os) {
        check = std::make_unique<app::UpdateCheck>(network, app::UpdateCheckOptions{.os = os});
        installer = std::make_unique<app::SelfUpdate>(
            network, installing, [this] { ++ended; },
            app::SelfUpdateOptions{.os = os, .tempRoot = tmp.path(), .stall = 2s});
        schedule = std::make_unique<UpdateSchedule>(
            app::UpdateScheduleDeps{.check = *check,
                                    .installer = *installer,
                                    .notifier = notifier,
                                    .clock = time,
                                    .timers = time,
                                    .runningVersion = [] { return QStringLiteral("1.0"); },
                                    .openUrl =
                                        [this](const QUrl& url) {
                                            // The address is only recorded and success reported,
                                            // so no browser opens during a test.
                                            opened.append(url);
                                            return true;
                                        },
                                    .showOffer =
                                        [this](std::optional<QString> version, QString note) {
                                            // A missing version is recorded as "-", which keeps it
                                            // distinct from an empty one.
                                            offers.append({version.value_or(QStringLiteral("-")), note});
                                        }});
    }
    // Reduces the notifications to title and body, so that whole lists can be compared; the click
    // handlers are left out.
    [[nodiscard]] QList<Notice> notices() const {
        QList<Notice> all;
        for (const auto& notice : notifier.shown)
            all.append({notice.title, notice.body});
        return all;
    }
    // Runs the event loop for up to ten real seconds, without moving the manual clock. It accepts
    // more notices than asked for, so a test that cares about extras must compare the list or its
    // size afterwards.
    bool waitForNotices(qsizetype count) {
        return QTest::qWaitFor([&] { return notifier.shown.size() >= count; }, 10'000);
    }

    // Declaration order matters: paths and installing are initialized from tmp and runner above
    // them, and destruction runs backwards, so the schedule goes before the installer, the check
    // and the fakes they use.
    TempDir tmp;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    ManualTime time;
    platform::FakeProcessRunner runner;
    platform::InstallPaths paths{.executable = QStringLiteral("/Applications/Tesra.app/Contents/MacOS/Tesra"),
                                 .target = tmp.file(QStringLiteral("Applications/Tesra.app")),
                                 .tempDir = tmp.file(QStringLiteral("mnt"))};
    platform::Installer installing{runner, paths, [] {}};
    platform::FakeNotifier notifier;
    std::unique_ptr<app::UpdateCheck> check;
    std::unique_ptr<app::SelfUpdate> installer;
    std::unique_ptr<UpdateSchedule> schedule;
    // Counts the calls of the callback handed to SelfUpdate; a failed or refused install must
    // leave it at 0.
    int ended = 0;
    QList<QUrl> opened;
    QList<Notice> offers;
    // No release installs itself on Linux: the click opens the download page, and the notice says so.
    const QString body = QStringLiteral("Faster search.\nClick to open the download page in your browser.");
};

TEST_F(UpdateScheduleTest, ANewVersionIsAnnouncedOnceARunAndAlwaysWhenAsked) {
    make(platform::HostOs::Linux);
    schedule->start();
    time.advance(UpdateSchedule::kFirstCheck - 1s);
    // The clock is one second short of the first check. The short real wait gives a request sent
    // too early the chance to reach the server and be seen.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests.isEmpty());

    time.advance(1s);
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices(), (QList<Notice>{{QStringLiteral("Tesra 2.0 is available"), body}}));
    EXPECT_EQ(offers, (QList<Notice>{{QStringLiteral("2.0"), QStringLiteral("Checked 09:07")}}));

    // The next day's tick finds the same version and keeps quiet; the status line moves on.
    time.advance(UpdateSchedule::kEvery - UpdateSchedule::kFirstCheck);
    // No second notice is expected, so the wait is on the offer callback. The two advances add up
    // to kEvery since start(), which brings the clock round to 09:05 again: the daily tick counts
    // from the start, not from the first check at 09:07.
    ASSERT_TRUE(QTest::qWaitFor([&] { return offers.size() == 2; }, 10'000));
    EXPECT_EQ(offers.last().second, QStringLiteral("Checked 09:05"));
    EXPECT_EQ(server.requestsTo("/latest.json").size(), 2);
    EXPECT_EQ(notifier.shown.size(), 1);

    await(schedule->checkForUpdates());
    EXPECT_EQ(notices().last(), (Notice{QStringLiteral("Update available: 2.0"), body}));
}

TEST_F(UpdateScheduleTest, AskingSaysWhatTheCheckFound) {
    make(platform::HostOs::Linux);
    struct Case {
        int status;
        QByteArray manifest;
        Notice notice;
        QString line;
    };
    // Both cases run on the same schedule, so the second also shows that a failed check replaces
    // the status line of the successful one before it.
    for (const Case& c :
         {Case{200,
               R"({"version":"1.0","platforms":{"linux":{"url":"https://example.com/x"}}})",
               {QStringLiteral("Tesra is up to date"), QStringLiteral("You're on the latest version.")},
               QStringLiteral("Up to date, checked 09:05")},
          Case{503,
               "{}",
               {QStringLiteral("Tesra couldn't check for updates"), QStringLiteral("127.0.0.1 answered HTTP 503.")},
               QStringLiteral("Update check failed at 09:05")}}) {
        SCOPED_TRACE(c.status);
        server.status = c.status;
        server.body = c.manifest;
        await(schedule->checkForUpdates());
        EXPECT_EQ(notices().last(), c.notice);
        EXPECT_EQ(schedule->updateNote(), c.line);
        EXPECT_EQ(schedule->availableUpdate(), std::nullopt);
    }
}

TEST_F(UpdateScheduleTest, WhatCannotInstallItselfOpensTheDownloadPage) {
    struct Case {
        const char* name;
        platform::HostOs os;
        QString sha;
        QString click; // what the announcement promises a click does
        Notice notice;
        // Whether the file is fetched before the page opens: Linux goes straight to the page,
        // while macOS downloads first and falls back when the checksum doesn't match.
        bool downloaded;
    };
    for (const Case& c :
         {Case{"no self-installing release on Linux",
               platform::HostOs::Linux,
               QStringLiteral("ab"),
               QStringLiteral("Click to open the download page in your browser."),
               {QStringLiteral("Tesra 2.0 is ready"), QStringLiteral("Opening the download page in your browser.")},
               false},
          Case{
              "a corrupt download",
              platform::HostOs::MacOs,
              QString(64, u'0'),
              QStringLiteral("Click to update. Tesra restarts by itself in a few seconds."),
              {QStringLiteral("Update could not install itself"), QStringLiteral("Opening the download page instead.")},
              true}}) {
        SCOPED_TRACE(c.name);
        // The server and the recorders outlive each case; without clearing, the wait for an opened
        // page would end at once on the previous case's entry.
        server.requests.clear();
        notifier.shown.clear();
        opened.clear();
        serve(c.sha);
        make(c.os);
        await(schedule->checkForUpdates());
        ASSERT_TRUE(schedule->availableUpdate());
        EXPECT_TRUE(notices().last().second.endsWith(c.click)) << notices().last().second.toStdString();
        // Runs the handler of the newest notice, which is still the announcement at this point.
        notifier.shown.last().clicked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10'000));
        EXPECT_EQ(notices().last(), c.notice);
        EXPECT_EQ(opened, (QList<QUrl>{QUrl(server.root() + QStringLiteral("/Tesra.dmg"))}));
        EXPECT_EQ(server.requestsTo("/Tesra.dmg").size(), c.downloaded ? 1 : 0);
        EXPECT_FALSE(schedule->selfUpdating());
        EXPECT_EQ(ended, 0);
    }
}

TEST_F(UpdateScheduleTest, TwoClicksStartOneInstall) {
    serve(QString(64, u'0'));
    make(platform::HostOs::MacOs);
    await(schedule->checkForUpdates());
    // Set only after the check, whose manifest comes from the same server. Holding the download
    // keeps the install running while the other requests to start it come in.
    server.hold = true;
    // A copy, because the click adds notices to the list and last() would then be a different one.
    const platform::DesktopNotification offer = notifier.shown.last();
    offer.clicked();
    offer.clicked();
    // The third attempt bypasses the notice, so the guard against a second install has to cover
    // this call as well as the click handler.
    schedule->installOffered();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsTo("/Tesra.dmg").size() == 1; }, 10'000));
    EXPECT_TRUE(schedule->selfUpdating());
    EXPECT_EQ(notices().last(), (Notice{QStringLiteral("Updating Tesra to 2.0"),
                                        QStringLiteral("Downloading now. Tesra will restart by itself.")}));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !schedule->selfUpdating(); }, 10'000));
    // Counted again once the install has ended, to catch a second download that was queued behind
    // the first.
    EXPECT_EQ(server.requestsTo("/Tesra.dmg").size(), 1);
}

TEST(UpdateBody, TheFirstLineOfTheNotesThenTheClickSentence) {
    const QString click = QStringLiteral("Click to update. Tesra restarts by itself in a few seconds.");
    // The blank first line is skipped, "  New: tags " is trimmed to "New: tags", "more" is
    // dropped, and the click sentence follows on its own line.
    EXPECT_EQ(UpdateSchedule::updateBody({.notes = QStringLiteral(" \n  New: tags \nmore")}, true),
              QStringLiteral("New: tags\n") + click);
    // Notes with nothing but white space give the click sentence alone, with no empty line before
    // it.
    EXPECT_EQ(UpdateSchedule::updateBody({.notes = QStringLiteral("  \n ")}, true), click);
}

} // namespace
} // namespace tesra::test
