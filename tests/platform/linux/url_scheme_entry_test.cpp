/*
 * Checks how the program makes itself the desktop's handler for its URL scheme. The text edit is
 * tested first as a pure function from the old list to the new one, then ensure() is run on real
 * files in a temporary folder. Those runs cover a first registration, a repeat that must change
 * nothing, and a list that cannot be read.
 */
#include "platform/linux/url_scheme_entry.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tesra::platform::linux_host {
namespace {

// A file that can't be opened reads as an empty string, so the expectations on its content fail
// rather than the helper itself.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(UrlSchemeEntry, DefaultHandlerIsSetWithoutTouchingTheRestOfTheFile) {
    const QString key = QStringLiteral("x-scheme-handler/tesra");
    const QString id = QStringLiteral("tesra.desktop");
    struct Case {
        const char* what;
        QString before;
        QString after;
    };
    // The key counts only inside [Default Applications]. If that group is missing it is appended
    // after a blank line; if present, a new key goes after the group's last entry, before the
    // blank line that ends it. An existing key is rewritten where it stands, even when spelled
    // with spaces around "=", and comments and neighbouring lines stay. A list that is already
    // right comes back unchanged, without even gaining a final newline.
    const QList<Case> cases = {
        {"empty file", "", "[Default Applications]\nx-scheme-handler/tesra=tesra.desktop\n"},
        {"other groups only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/tesra=tesra.desktop\n"},
        {"added at the end of its group",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na/b=c.desktop\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tesra=tesra.desktop\n\n"
         "[Added Associations]\na/b=c.desktop\n"},
        {"another handler is replaced",
         "# mine\n[Default Applications]\nx-scheme-handler/tesra = old.desktop\ntext/html=firefox.desktop\n",
         "# mine\n[Default Applications]\nx-scheme-handler/tesra=tesra.desktop\ntext/html=firefox.desktop\n"},
        {"already ours, no final newline", "[Default Applications]\nx-scheme-handler/tesra=tesra.desktop",
         "[Default Applications]\nx-scheme-handler/tesra=tesra.desktop"},
        {"the same key in another group is not ours", "[Added Associations]\nx-scheme-handler/tesra=other.desktop;\n",
         "[Added Associations]\nx-scheme-handler/tesra=other.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/tesra=tesra.desktop\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withDefaultApplication(c.before, key, id), c.after) << c.what;
}

TEST(UrlSchemeEntry, WritesTheEntryAndTheDefaultOnceAndQuotesTheProgram) {
    test::TempDir dir;
    const QString applications = dir.file(QStringLiteral("data/applications"));
    const QString mimeapps = dir.file(QStringLiteral("config/mimeapps.list"));
    // The space in the path is what makes the quoting matter: unquoted, Exec would split it into
    // "/opt/my" and "apps/tesra".
    const UrlSchemeEntry entry(applications, mimeapps, QStringLiteral("/opt/my apps/tesra"));
    ASSERT_TRUE(entry.ensure());
    const QString text = readAll(applications + QStringLiteral("/tesra.desktop"));
    // The newlines on both sides make this match a whole line. %u, which the launcher replaces
    // with the URL, stays outside the quotes because field codes are not allowed inside a quoted
    // argument.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my apps/tesra\" %u\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/tesra;\n")));
    EXPECT_EQ(readAll(mimeapps), QStringLiteral("[Default Applications]\nx-scheme-handler/tesra=tesra.desktop\n"));

    // Nothing to change: neither file is written again.
    const QDateTime written = QFileInfo(mimeapps).lastModified();
    // Finding everything in place counts as success, not just having written it.
    ASSERT_TRUE(entry.ensure());
    EXPECT_EQ(QFileInfo(mimeapps).lastModified(), written);
    // The entry must be the only file listed, so a leftover from writing it would fail here.
    EXPECT_EQ(QDir(applications).entryList(QDir::Files), QStringList{QStringLiteral("tesra.desktop")});
}

TEST(UrlSchemeEntry, AnUnreadableListIsLeftAlone) {
    test::TempDir dir;
    const QString mimeapps = dir.file(QStringLiteral("mimeapps.list"));
    ASSERT_TRUE(QDir().mkpath(mimeapps)); // a folder where the file should be
    const UrlSchemeEntry entry(dir.file(QStringLiteral("applications")), mimeapps, QStringLiteral("/usr/bin/tesra"));
    // An unreadable list has to be reported as a failure; treating it as empty would mean
    // replacing whatever is there.
    EXPECT_FALSE(entry.ensure());
    EXPECT_TRUE(QFileInfo(mimeapps).isDir());
}

} // namespace
} // namespace tesra::platform::linux_host
