#include "platform/process/browser_launch.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

using namespace std::chrono_literals;

// An opener of our own in place of xdg-open: a script that records the address it was given, then behaves as told.
QString fakeOpener(const test::TempDir& dir, const QString& behaviour) {
    const QString path = dir.file(QStringLiteral("opener"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n")
                     .arg(dir.file(QStringLiteral("asked")), behaviour)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// xdg-open on a desktop without a browser starts, finds nothing and ends with status 3; a detached start took that
// for an open browser. The opener's end is what counts, and a browser it runs in its foreground counts as opened.
TEST(BrowserLaunch, AnswersWhetherTheOpenerReallyOpenedTheAddress) {
    const QUrl url(QStringLiteral("https://auth.example/authorize?provider=google&redirect_to=x"));
    struct Case {
        const char* behaviour;
        std::chrono::milliseconds settle; // generous where the opener ends by itself: the answer comes at its end
        bool opened;
    };
    for (const Case& c : {Case{"exit 3", 20s, false}, Case{"exit 4", 20s, false}, Case{"exit 0", 20s, true},
                          Case{"kill -9 $$", 20s, false}, Case{"sleep 60; exit 3", 500ms, true}}) {
        SCOPED_TRACE(c.behaviour);
        test::TempDir dir;
        const bool opened = test::await(
            openInBrowser(url, {.opener = fakeOpener(dir, QString::fromLatin1(c.behaviour)), .settle = c.settle}));
        EXPECT_EQ(opened, c.opened);
        // The opener still running may not have written yet.
        QFile asked(dir.file(QStringLiteral("asked")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() > 0; }, 20'000));
        ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
        EXPECT_EQ(asked.readAll(), url.toEncoded());
    }
    EXPECT_FALSE(test::await(openInBrowser(url, {.opener = QStringLiteral("/nonexistent/xdg-open")})));
    EXPECT_EQ(defaultBrowserLaunch(HostOs::Linux).opener, QStringLiteral("xdg-open"));
}

} // namespace
} // namespace tesra::platform
