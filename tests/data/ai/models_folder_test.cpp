/*
 * Checks on real files in a scratch folder which paths ModelsFolder agrees to empty, what emptying
 * deletes and how size is counted. The first test only asks for the verdict and deletes nothing;
 * the second calls empty() without asking first. Links lead out of the folder in both, so that
 * following one would show up as a wrong verdict, a wrong byte count or a lost file.
 */
#include "data/ai/models_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tesra::ai::ModelsFolder;
using tesra::test::TempDir;

namespace {

// A failed ASSERT leaves only this helper, so the calling test carries on. The file is closed on
// return, which flushes it before sizes are measured.
void writeFile(const QString& path, qsizetype size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

TEST(AiModelsFolder, OnlyAModelsFolderInsideTesraKestleIsSafe) {
    TempDir root;
    for (const char* dir : {"tesra-kestle/models", "other/models", "tesra-kestle/cache", "real/models"}) {
        QDir().mkpath(root.file(QString::fromLatin1(dir)));
    }
    QFile::link(root.file("real"), root.file("tesra-kestle2"));
    QDir().mkpath(root.file("linked"));
    QFile::link(root.file("real/models"), root.file("linked/models"));

    struct Case {
        QString path;
        bool safe;
        // The verdict for isSafeToEmpty(true), which drops the demand for a tesra-kestle parent:
        // other/models passes, while a cache folder, a missing folder, a relative path and a link
        // are still refused.
        bool safeAnywhere;
    };
    const Case cases[] = {
        {root.file("tesra-kestle/models"), true, true},
        {root.file("tesra-kestle/models/"), true, true},
        {root.file("other/models"), false, true},
        {root.file("tesra-kestle/cache"), false, false},
        {root.file("tesra-kestle/missing/models"), false, false},
        {QStringLiteral("tesra-kestle/models"), false, false}, // relative
        {root.file("linked/models"), false, false},            // a link to a folder elsewhere
        {QStringLiteral("/"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ModelsFolder(c.path).isSafeToEmpty(false), c.safe);
        EXPECT_EQ(ModelsFolder(c.path).isSafeToEmpty(true), c.safeAnywhere);
    }
}

TEST(AiModelsFolder, EmptyingKeepsUserRulesAndNeverFollowsLinks) {
    TempDir root;
    const QString models = root.file("tesra-kestle/models");
    writeFile(models + "/a.onnx", 100);
    writeFile(models + "/sub/deeper/b.bin", 30);
    writeFile(models + "/user-rules.json", 7);
    writeFile(models + "/taxonomy.json", 9);
    writeFile(root.file("outside/precious.txt"), 1000);
    ASSERT_TRUE(QFile::link(root.file("outside"), models + "/linked-dir"));
    ASSERT_TRUE(QFile::link(root.file("outside"), models + "/sub/inner-link"));
    ASSERT_TRUE(QFile::link(root.file("outside/precious.txt"), models + "/linked-file"));

    const ModelsFolder folder(models);
    // The 1000 bytes behind the three links are not counted.
    EXPECT_EQ(folder.bytes(), 100 + 30 + 7 + 9);
    // Only a.onnx and b.bin count as freed, 100 + 30; the two JSON files stay.
    EXPECT_EQ(folder.empty(), 130);

    EXPECT_FALSE(QFile::exists(models + "/a.onnx"));
    // Goes although it holds inner-link: the link is removed, not its target.
    EXPECT_FALSE(QFileInfo::exists(models + "/sub"));
    EXPECT_TRUE(QFile::exists(models + "/user-rules.json"));
    EXPECT_TRUE(QFile::exists(models + "/taxonomy.json"));
    EXPECT_TRUE(QFileInfo(models + "/linked-dir").isSymLink());
    // A missing file has size 0, so this also proves it still exists.
    EXPECT_EQ(QFileInfo(root.file("outside/precious.txt")).size(), 1000);
    EXPECT_EQ(folder.bytes(), 16);
}

TEST(AiModelsFolder, MissingFolderMeasuresZero) {
    EXPECT_EQ(ModelsFolder(QStringLiteral("/nonexistent/tesra-kestle/models")).bytes(), 0);
    EXPECT_EQ(ModelsFolder(QString()).bytes(), 0);
}

} // namespace
