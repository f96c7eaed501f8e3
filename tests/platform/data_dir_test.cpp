/*
 * Checks where the data folder lies and when an older folder is moved there. The path tables pass
 * the system and its variables in as values, so the rules of both desktops are tested on one
 * machine; the other tests set real variables and look at the disk. Two entry points are kept
 * apart: appDataPath only works out a path, while appDataDir also creates the folder, after trying
 * the move, and throws if it cannot.
 */
#include "platform/paths/data_dir.h"

#include "scoped_env.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

using test::ScopedEnv;

struct PathCase {
    const char* name;
    HostOs os;
    DataDirEnvironment env;
    QString want;
};

TEST(DataDirPath, FollowsOverrideAndEachDesktopsConvention) {
    const QString mac = QStringLiteral("/Library/Application Support/tesra");
    // An override wins on both systems and is taken as it stands, even when relative. On Linux
    // XDG_DATA_HOME counts only as an absolute path: "/xdg" gives "/xdg/tesra", while "share"
    // falls back to the home folder. Without a home folder the path starts at ".".
    const std::vector<PathCase> cases = {
        {"override verbatim, trailing slash kept",
         HostOs::MacOs,
         {.dataDirOverride = QStringLiteral("/data/t/"), .home = QStringLiteral("/h")},
         QStringLiteral("/data/t/")},
        {"override on linux too",
         HostOs::Linux,
         {.dataDirOverride = QStringLiteral("rel"), .xdgDataHome = QStringLiteral("/x")},
         QStringLiteral("rel")},
        {"empty override ignored",
         HostOs::MacOs,
         {.dataDirOverride = QString(), .home = QStringLiteral("/h")},
         QStringLiteral("/h") + mac},
        {"mac without HOME lies under the working folder", HostOs::MacOs, {}, QStringLiteral(".") + mac},
        {"linux XDG data home",
         HostOs::Linux,
         {.home = QStringLiteral("/h"), .xdgDataHome = QStringLiteral("/xdg")},
         QStringLiteral("/xdg/tesra")},
        {"linux default data home",
         HostOs::Linux,
         {.home = QStringLiteral("/h")},
         QStringLiteral("/h/.local/share/tesra")},
        {"linux empty XDG data home ignored",
         HostOs::Linux,
         {.home = QStringLiteral("/h"), .xdgDataHome = QString()},
         QStringLiteral("/h/.local/share/tesra")},
        {"linux relative XDG data home ignored",
         HostOs::Linux,
         {.home = QStringLiteral("/h"), .xdgDataHome = QStringLiteral("share")},
         QStringLiteral("/h/.local/share/tesra")},
        {"linux without HOME", HostOs::Linux, {}, QStringLiteral("./.local/share/tesra")},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dataPathFor(c.os, c.env), c.want);
    }
}

TEST(DataDirPath, TheSupportFolderLiesBesideTheDataFolderNotInIt) {
    // Trailing slashes must go before the suffix is added: "/srv/tesra-data//" would otherwise
    // become "/srv/tesra-data//-support", a folder inside the data folder.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ada/.local/share/tesra", "/home/ada/.local/share/tesra-support"},
        {"/srv/tesra-data//", "/srv/tesra-data-support"}, // a kept trailing slash of TESRA_DATA_DIR
    };
    for (const auto& [data, support] : cases)
        EXPECT_EQ(appSupportPathFor(QString::fromLatin1(data)), QString::fromLatin1(support)) << data;
}

TEST(DataDirPath, ReadsTheEnvironmentAndCreatesNothing) {
    test::TempDir tmp;
    {
        // A variable that is set but empty counts as no override. The expected path is built from
        // the run's own XDG_DATA_HOME, so that has to hold an absolute path.
        ScopedEnv env("TESRA_DATA_DIR", QByteArray());
        EXPECT_EQ(appDataPath(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tesra"));
    }
    const QString dir = tmp.file(QStringLiteral("data/"));
    ScopedEnv env("TESRA_DATA_DIR", dir.toLocal8Bit());
    EXPECT_EQ(appDataPath(), dir);
    EXPECT_EQ(logsPath(), dir + QStringLiteral("/logs")); // the doubled slash is kept, as the override was
    // Neither call above may leave a folder behind, since asking for a path must not change the
    // disk.
    EXPECT_FALSE(QFile::exists(dir));
}

// A home folder with an older data folder "tesra" in it, and a data folder that does not exist yet.
class LegacyMove : public testing::Test {
protected:
    // Each file holds its own name as content. An ASSERT in here leaves only this helper; the test
    // that called it goes on.
    void makeLegacy(const QStringList& files, bool withGit = false) {
        QDir().mkpath(legacy());
        for (const QString& name : files) {
            QFile file(legacy() + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        if (withGit) QDir().mkpath(legacy() + QStringLiteral("/.git"));
    }
    QString home() const { return m_tmp.file(QStringLiteral("home")); }
    QString legacy() const { return home() + QStringLiteral("/tesra"); }
    // The two parents, "support" and "deeper", do not exist at first, so the move has to create
    // them.
    QString target() const { return m_tmp.file(QStringLiteral("support/deeper/tesra")); }

    // The order of these members matters: home() and target() read m_tmp while the two variables
    // below are being initialised, so it must be built first. Being first, it is also destroyed
    // last.
    test::TempDir m_tmp;
    ScopedEnv m_home{"HOME", home().toLocal8Bit()};
    ScopedEnv m_override{"TESRA_DATA_DIR", target().toLocal8Bit()};
};

TEST_F(LegacyMove, MovesOnlyAFolderThatLooksLikeOurs) {
    struct Case {
        const char* name;
        QStringList files;
        bool withGit;
        bool moved;
    };
    // One known file is enough for the move, and other files such as "blob" may lie beside it. A
    // .git folder keeps everything in place even next to prefs.json.
    const std::vector<Case> cases = {
        {"config.json alone is enough", {QStringLiteral("config.json")}, false, true},
        {"database", {QStringLiteral("tesras.db"), QStringLiteral("blob")}, false, true},
        {"a git checkout stays", {QStringLiteral("prefs.json")}, true, false},
        {"no marker file stays", {QStringLiteral("notes.txt")}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders must be gone before each case: a target left by the previous one would by
        // itself prevent the move.
        QDir(legacy()).removeRecursively();
        QDir(m_tmp.file(QStringLiteral("support"))).removeRecursively();
        makeLegacy(c.files, c.withGit);

        const QDir dir = appDataDir();

        EXPECT_EQ(dir.path(), QDir(target()).path());
        // The data folder exists afterwards in every case, whether it was moved there or newly
        // made.
        EXPECT_TRUE(dir.exists());
        // The old folder is moved as a whole, so after a move nothing is left under its old name.
        EXPECT_EQ(QFile::exists(legacy()), !c.moved);
        EXPECT_EQ(QFile::exists(dir.filePath(c.files.first())), c.moved);
    }
}

TEST_F(LegacyMove, NeverMovesIntoAnExistingDataFolder) {
    // Even an empty folder at the target stops the move, so nothing there can be overwritten or
    // mixed with older files.
    QDir().mkpath(target());
    makeLegacy({QStringLiteral("prefs.json")});

    (void)appDataDir();

    EXPECT_TRUE(QFile::exists(legacy() + QStringLiteral("/prefs.json")));
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/prefs.json")));
}

TEST(DataDir, ReportsAFolderThatCannotBeCreated) {
    test::TempDir tmp;
    // A plain file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user running the test has.
    QFile blocker(tmp.file(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ScopedEnv env("TESRA_DATA_DIR", tmp.file(QStringLiteral("file/tesra")).toLocal8Bit());

    EXPECT_THROW((void)appDataDir(), DataDirError);
}

} // namespace
} // namespace tesra::platform
