/*
 * Checks the search order for the program with real files in a temporary folder: next to the
 * executable first, then, with development fallbacks on, in target/release of the folders above,
 * up to nine levels.
 */
#include "data/ai/kestle_locator.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using tesra::ai::KestleLocator;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(KestleLocator, FindsTheProgramNextToTheExecutableFirst) {
    tesra::test::TempDir root;
    const QString exeDir = root.file("a/b/c/d/e/f/g/h/i");
    QDir().mkpath(exeDir);
    const KestleLocator dev{.folder = exeDir, .developmentFallbacks = true};
    const KestleLocator release{.folder = exeDir, .developmentFallbacks = false};
    EXPECT_FALSE(dev.locate());

    touch(root.file("target/release/kestle")); // nine levels up
    EXPECT_EQ(dev.locate(), root.file("target/release/kestle"));
    EXPECT_FALSE(release.locate());

    // The farther copy at the root still exists here, so this shows that the nearest build wins.
    touch(root.file("a/b/c/target/release/kestle")); // six levels up
    EXPECT_EQ(dev.locate(), root.file("a/b/c/target/release/kestle"));

    QDir().mkpath(exeDir + "/kestle/"); // a folder is not the program
    EXPECT_EQ(release.locate(), std::nullopt);
    // The folder has to go first, because a file of the same name cannot be created over it.
    QDir(exeDir).rmdir("kestle");
    touch(exeDir + "/kestle");
    EXPECT_EQ(dev.locate(), exeDir + "/kestle");
    EXPECT_EQ(release.locate(), exeDir + "/kestle");
}

} // namespace
