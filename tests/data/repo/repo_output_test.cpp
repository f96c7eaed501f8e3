#include "data/repo/output/output_parts.h"

#include "repo_fixture.h"

using namespace tesra;
using namespace tesra::repo;

namespace {

using RepoOutputTest = test::RepoFixture;

QStringList uidsOf(const QList<Tesra>& items) {
    QStringList uids;
    for (const Tesra& item : items)
        uids.append(item.uid);
    return uids;
}

// The stack the screens edit is the one the paste hotkeys take from, in the order the screens left it.
TEST_F(RepoOutputTest, TheScreensEditOfThePasteStackIsWhatTheHotkeysFind) {
    TesraRepo& screens = *repo;
    screens.pushStackAll(
        {stored(QStringLiteral("a"), 1), stored(QStringLiteral("b"), 2), stored(QStringLiteral("c"), 3)});
    EXPECT_EQ(uidsOf(screens.pasteStack()), (QStringList{"a", "b", "c"}));

    screens.reverseStack();
    EXPECT_EQ(uidsOf(screens.pasteStack()), (QStringList{"c", "b", "a"}));
    screens.removeFromStack(QStringLiteral("b"));
    EXPECT_EQ(repo->output().stack().peek()->uid, QStringLiteral("c"));
    EXPECT_EQ(uidsOf(screens.pasteStack()), (QStringList{"c", "a"}));

    screens.clearStack();
    EXPECT_FALSE(repo->output().stack().peek());
}

} // namespace
