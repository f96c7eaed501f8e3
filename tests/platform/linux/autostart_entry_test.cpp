/*
 * Checks how starting at login is stored as a desktop entry, through the channel an application
 * would use and on the entry class directly. In the channel test LinuxHost and LoginItem share
 * nothing but the ChannelRegistry, so each answer has crossed it and ended in a real file under a
 * temporary folder. The direct tests cover what a hand-edited entry, a blocked folder and an
 * awkward executable path do to the result.
 */
#include "platform/linux/autostart_entry.h"

#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "platform/system/app_activation.h"
#include "support/coro.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

// Gives an empty string when the file cannot be opened, so a missing entry fails the text checks
// that follow.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AutostartEntry, LoginItemChannelWritesAndRemovesTheEntry) {
    test::TempDir dir;
    // The test creates neither config nor autostart: enabling has to make the whole path.
    const QString folder = dir.file(QStringLiteral("config/autostart"));
    ChannelRegistry channels;
    LinuxHost host(channels,
                   LinuxHostOptions{.autostartFolder = folder, .executable = QStringLiteral("/opt/tesra/tesra")});
    LoginItem login(channels);

    EXPECT_FALSE(test::await(login.isLaunchAtStartupEnabled()));
    ASSERT_TRUE(test::await(login.setLaunchAtStartup(true)));
    EXPECT_TRUE(test::await(login.isLaunchAtStartupEnabled()));
    const QString entry = readAll(folder + QStringLiteral("/tesra.desktop"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The newlines on both sides make this a match of the whole line, so extra arguments or a
    // prefix would fail it.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=/opt/tesra/tesra --autostart\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // Written through a temporary file and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("tesra.desktop")});

    // Both calls may be repeated: enabling over an existing entry succeeds, and so does disabling
    // below when the file is already gone.
    ASSERT_TRUE(test::await(login.setLaunchAtStartup(true)));
    ASSERT_TRUE(test::await(login.setLaunchAtStartup(false)));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/tesra.desktop")));
    EXPECT_FALSE(test::await(login.isLaunchAtStartupEnabled()));
    EXPECT_TRUE(test::await(login.setLaunchAtStartup(false)));
}

TEST(AutostartEntry, DisabledOrHiddenEntryIsNotEnabled) {
    test::TempDir dir;
    const AutostartEntry entry(dir.path(), QStringLiteral("/usr/bin/tesra"));
    // Each line alone must switch the entry off. WriteOnly truncates the file, so the second pass
    // no longer holds Hidden=true.
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        SCOPED_TRACE(line);
        QFile file(entry.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=tesra\n") + line + "\n");
        file.close();
        EXPECT_FALSE(entry.isEnabled());
    }
}

TEST(AutostartEntry, UnwritableFolderFailsTheSet) {
    test::TempDir dir;
    QFile blocker(dir.file(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(AutostartEntry(blocker.fileName(), QStringLiteral("/usr/bin/tesra")).setEnabled(true));
}

TEST(QuoteExecArgument, KeepsOddPathsOneLiteralArgument) {
    struct Case {
        QString path;
        QString exec;
    };
    // Two layers of escaping meet here: quoting puts a backslash before $, a backtick, a double
    // quote or a backslash, and the desktop file's string rules double each of those. So $ ends up
    // behind two backslashes, and one backslash becomes four. A percent sign is doubled because it
    // starts a field code, and needs no quotes by itself.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/tesra"), QStringLiteral("/usr/bin/tesra")},
        {QStringLiteral("/home/me/My Apps/tesra"), QStringLiteral("\"/home/me/My Apps/tesra\"")},
        {QStringLiteral("/opt/$HOME/tesra"), QStringLiteral("\"/opt/\\\\$HOME/tesra\"")},
        {QStringLiteral("/opt/a\"b`c/tesra"), QStringLiteral("\"/opt/a\\\\\"b\\\\`c/tesra\"")},
        {QStringLiteral("/opt/back\\slash"), QStringLiteral("\"/opt/back\\\\\\\\slash\"")},
        {QStringLiteral("/opt/100%/tesra"), QStringLiteral("/opt/100%%/tesra")},
        {QStringLiteral("/opt/x;rm -rf ~"), QStringLiteral("\"/opt/x;rm -rf ~\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(quoteExecArgument(c.path), c.exec);
    }
}

} // namespace
} // namespace tesra::platform::linux_host
