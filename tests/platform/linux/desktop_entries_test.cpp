/*
 * Looks up applications by the two names in a window's WM_CLASS, against desktop files written
 * into two temporary folders that stand for the user's and the system's. All files are written
 * before DesktopEntries is built over the folders.
 */
#include "platform/linux/desktop_entries.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

// Creates missing parent folders, such as kde. A failed ASSERT leaves only this helper, not the
// test that called it; the file is closed on return, so its text is on disk for the lookup.
void writeEntry(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(DesktopEntries, MatchesWmClassLikeATaskBar) {
    test::TempDir user;
    test::TempDir system;
    writeEntry(system.file(QStringLiteral("org.mozilla.firefox.desktop")),
               "[Desktop Entry]\nName=Firefox\nName[de]=Feuerfuchs\nExec=firefox\n[Desktop Action new]\nName=New\n");
    writeEntry(system.file(QStringLiteral("code.desktop")),
               "[Desktop Entry]\nName=Visual Studio Code\nStartupWMClass=Code\n");
    writeEntry(system.file(QStringLiteral("kde/org.kde.dolphin.desktop")), "[Desktop Entry]\nName=Dolphin\n");
    writeEntry(system.file(QStringLiteral("gedit.desktop")), "[Desktop Entry]\nName=System gedit\n");
    // The user's own entry hides the system one with the same id.
    writeEntry(user.file(QStringLiteral("gedit.desktop")), "[Desktop Entry]\nName=My gedit\n");

    // The order of the folders is their precedence: with the user's first, gedit is "My gedit".
    DesktopEntries entries({user.path(), system.path()});
    struct Case {
        const char* instance;
        const char* className;
        std::optional<DesktopApp> app;
    };
    // "Code" matches StartupWMClass, while "firefox" matches the last part of org.mozilla.firefox.
    // That entry's name stays "Firefox", not the name of its action group. A subfolder joins the
    // id with a dash, giving kde-org.kde.dolphin. Empty names match nothing.
    const Case cases[] = {
        {"code", "Code", DesktopApp{QStringLiteral("code"), QStringLiteral("Visual Studio Code")}},
        {"Navigator", "firefox", DesktopApp{QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")}},
        {"dolphin", "dolphin", DesktopApp{QStringLiteral("kde-org.kde.dolphin"), QStringLiteral("Dolphin")}},
        {"gedit", "Gedit", DesktopApp{QStringLiteral("gedit"), QStringLiteral("My gedit")}},
        {"unknown", "Unknown", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(entries.find(QString::fromLatin1(c.instance), QString::fromLatin1(c.className)), c.app);
    }
}

} // namespace
} // namespace tesra::platform::linux_host
