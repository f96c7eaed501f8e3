/*
 * Checks the order in which the paste stack gives entries back and how often it calls its change
 * hook. The fixture builds a PasteStack whose hook bumps a counter, and the tests compare that
 * counter or the popped uids with what they expect. Items carry a uid alone, since that is what
 * the checks compare.
 */
#include "data/repo/output/paste_stack.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

models::Tesra item(const char* uid) { return models::Tesra{.uid = QString::fromLatin1(uid)}; }

class PasteStackTest : public testing::Test {
protected:
    // Pops until the stack returns nothing, so it also leaves the stack empty for whatever the
    // test pushes next.
    QStringList popAll() {
        QStringList out;
        while (auto next = stack.pop())
            out.append(next->uid);
        return out;
    }

    int notified = 0;
    PasteStack stack{[this] { ++notified; }};
};

TEST_F(PasteStackTest, ComesOutInTheOrderItWentInUnlessReversed) {
    for (const char* uid : {"a", "b", "c"})
        stack.push(item(uid));
    EXPECT_EQ(stack.peek()->uid, QStringLiteral("a"));
    EXPECT_EQ(popAll(), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(stack.pop());

    stack.pushAll({item("a"), item("b"), item("c")});
    stack.reverse();
    EXPECT_EQ(popAll(), (QStringList{"c", "b", "a"}));
}

TEST_F(PasteStackTest, NotifiesOnlyWhenSomethingChanged) {
    struct Step {
        const char* name;
        std::function<void()> run;
        int notifies;
    };
    // The steps share one stack, so their order matters. After the second push it holds a twice,
    // and removing a takes both entries with a single notice; the clear and pop that follow then
    // meet an empty stack.
    const QList<Step> steps{
        {"push", [this] { stack.push(item("a")); }, 1},
        {"push all of nothing", [this] { stack.pushAll({}); }, 0},
        {"reverse one entry", [this] { stack.reverse(); }, 0},
        {"push the same item again", [this] { stack.push(item("a")); }, 1},
        {"remove a uid not on the stack", [this] { stack.remove(QStringLiteral("zz")); }, 0},
        {"remove every entry of a uid", [this] { stack.remove(QStringLiteral("a")); }, 1},
        {"clear an empty stack", [this] { stack.clear(); }, 0},
        {"pop an empty stack", [this] { stack.pop(); }, 0},
        {"push all",
         [this] {
             stack.pushAll({item("a"), item("b")});
         },
         1},
        {"clear", [this] { stack.clear(); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        notified = 0;
        step.run();
        EXPECT_EQ(notified, step.notifies);
    }
    EXPECT_TRUE(stack.items().isEmpty());
}

} // namespace
