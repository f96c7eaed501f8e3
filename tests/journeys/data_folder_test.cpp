// One program per data folder, and a data folder that cannot be used.
#include "journeys/journey_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace tesra::test {
namespace {

// Every file under `folder` with its size, to tell a folder left as it was from one written to.
QStringList listing(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out.append(it.filePath().mid(folder.size()) + u' ' + QString::number(it.fileInfo().size()));
    }
    out.sort();
    return out;
}

class DataFolderJourney : public Journey {
protected:
    // What a failed start must not leave behind: registrations that would bring the error window back at login.
    void expectNothingRegistered() {
        for (const char* file :
             {"/.config/autostart/tesra.desktop", "/.local/share/applications/tesra.desktop", "/.config/mimeapps.list"})
            EXPECT_FALSE(QFile::exists(home.home() + QLatin1String(file))) << file << " written by a failed start";
    }

    // The failure window names the folder in words a person reads; Quit ends the program with status 1.
    void expectFailureWindowThenQuit(const QString& folder) {
        // In front with the keys: before the window manager has mapped and placed it, the window's rectangle is
        // not yet where a click lands.
        const Screen failed = tesra->waitForScreen(
            [](const Screen& s) {
                const auto window = s.window([](const Window& w) { return w.name() == QStringLiteral("loadFailure"); });
                return window && window->active() && window->find(named(QStringLiteral("loadFailureQuit")));
            },
            "the window saying why Tesra could not start, in front");
        EXPECT_NOTHING_CLIPPED(failed);
        const auto message = failed.find(named(QStringLiteral("loadFailureMessage")));
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->text().contains(folder)) << message->text().toStdString();
        for (const char* jargon : {"sqlite", "readonly database", "SQLITE", "errno"})
            EXPECT_FALSE(message->text().contains(QLatin1String(jargon))) << message->text().toStdString();
        ASSERT_TRUE(tesra->click(named(QStringLiteral("loadFailureQuit")), "Quit"));
        EXPECT_EQ(tesra->waitForExit(), 1);
    }
};

// Starting again on the same data folder, by its path or through a link to it, brings the running program's
// picker forward and ends; it never runs a second program on the same store.
class SecondStart : public DataFolderJourney, public testing::WithParamInterface<bool> {};

TEST_P(SecondStart, HandsOverAndEnds) {
    const bool throughLink = GetParam();
    ASSERT_TRUE(startHidden());

    QString dataDir = home.dataDir();
    if (throughLink) {
        dataDir = home.path(QStringLiteral("link-to-data"));
        ASSERT_EQ(::symlink(home.dataDir().toLocal8Bit().constData(), dataDir.toLocal8Bit().constData()), 0);
    }
    Tesra second(home, {}, {QStringLiteral("TESRA_DATA_DIR=") + dataDir});
    EXPECT_EQ(second.waitForExit(), 0) << "a second start on " << dataDir.toStdString() << " kept running:\n"
                                       << second.output().toStdString();
    EXPECT_TRUE(tesra->waitForShellActive("the running program's picker, brought forward"));
    EXPECT_TRUE(tesra->running());
}

INSTANTIATE_TEST_SUITE_P(ByPathOrLink, SecondStart, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("ThroughALink") : std::string("ByItsPath");
});

// A link too long to hand over is refused with status 2 while Tesra runs, and says why in one plain line of the
// log the running program writes too: a refusal is not a crash, so no stack trace follows it.
TEST_F(DataFolderJourney, AnOverLongLinkIsRefusedWithOnePlainLogLine) {
    startReady();
    const QString link = QStringLiteral("tesra://open?") + QString(65 * 1024, u'x');
    Tesra second(home, {link});
    EXPECT_EQ(second.waitForExit(), 2) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains(QStringLiteral("Tesra did not open the link: it is longer than 64 KiB.")))
        << second.output().toStdString();
    EXPECT_TRUE(tesra->running());

    QFile log(home.dataDir() + QStringLiteral("/logs/tesra.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral(".*did not open the link.*")));
    ASSERT_GE(at, 0) << "the refusal is not in the log";
    EXPECT_TRUE(lines[at].contains(QStringLiteral("[error] [startup] Tesra did not open the link")))
        << lines[at].toStdString();
    // What follows is the next entry, or nothing: an entry of its own starts with its time in brackets.
    for (qsizetype i = at + 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].isEmpty() || lines[i].startsWith(u'[')) << "not one line: " << lines[i].toStdString();
}

// A store that is not a database: the window says so, and nothing in the folder or the home is changed.
TEST_F(DataFolderJourney, CorruptStoreIsReportedAndLeftAlone) {
    {
        QFile store(home.database());
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(QByteArray("this is not a database, only text a person saved here by mistake\n").repeated(64));
    }
    const QStringList before = listing(home.dataDir());
    start();
    expectFailureWindowThenQuit(home.dataDir());
    EXPECT_EQ(listing(home.dataDir()), before);
    expectNothingRegistered();
}

// A data folder the user may read but not write (a backup mounted read-only, a folder of another user's): the
// window says so plainly, and nothing is written there or into the home. The store is as a first run left it: ended
// by a kill (its write-ahead log beside it), or closed in order (the log folded into the store and gone).
class ReadOnlyFolder : public DataFolderJourney, public testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyFolder, IsReportedAndLeftAlone) {
    const bool closedInOrder = GetParam();
    // A store made by a first run.
    start();
    ASSERT_TRUE(tesra->waitFor(saying(QStringLiteral("Not now")), "the welcome"));
    ASSERT_TRUE(eventually([&] { return QFile::exists(home.database()); }));
    tesra->kill();
    if (closedInOrder) {
        // The last connection to close folds the log into the store and removes it, as the program's own close does.
        ASSERT_TRUE(sqlRows(home.database(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        ASSERT_FALSE(QFile::exists(home.database() + QStringLiteral("-wal")));
    }
    QDir(home.home()).removeRecursively();
    for (const char* sub : {"/.config", "/.local/share"})
        QDir().mkpath(home.home() + QLatin1String(sub));

    QStringList launcher;
    // Root writes through any permission; the program runs without that power, as a user would.
    if (::geteuid() == 0)
        launcher = {QStringLiteral("setpriv"), QStringLiteral("--bounding-set"),
                    QStringLiteral("-dac_override,-dac_read_search,-fowner"), QStringLiteral("--")};
    QDirIterator it(home.dataDir(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths{home.dataDir()};
    while (it.hasNext())
        paths.append(it.next());
    for (const QString& path : paths)
        QFile::setPermissions(path, QFileInfo(path).isDir() ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                            : QFileDevice::ReadOwner);
    const QStringList before = listing(home.dataDir());
    start({}, {}, launcher);
    expectFailureWindowThenQuit(home.dataDir());
    EXPECT_EQ(listing(home.dataDir()), before);
    expectNothingRegistered();
    for (const QString& path : paths)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(AfterAKillOrAClose, ReadOnlyFolder, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ClosedInOrder") : std::string("EndedByAKill");
                         });

} // namespace
} // namespace tesra::test
