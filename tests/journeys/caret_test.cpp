// Working in another application's text field: where the history opens, and what a copy from it remembers.
#include "journeys/journey_fixture.h"
#include "platform/linux/accessibility_session.h"
#include "platform/linux/field_peer.h"

#include <cstdlib>

namespace tesra::test {
namespace {

class CaretJourney : public Journey {};

// With the desktop's accessibility bus running and "Open history at the cursor" on: a copy from a field keeps the
// window's title and the words around the selection, and the history hotkey opens the picker beside the field's
// caret, wherever the pointer is.
TEST_F(CaretJourney, HistoryOpensBesideTheCaretAndCopiesKeepTheirContext) {
    AccessibilitySession session;
    ASSERT_TRUE(session.ready()) << "the accessibility bus did not start";
    startReady();
    openSettings();
    openPane(QStringLiteral("General"));
    switchOn(QStringLiteral("Open history at the cursor"));
    closeSettingsAndHide();

    FieldPeer peer(
        {.text = QStringLiteral("the quick brown fox jumps over the lazy dog"), .selectStart = 16, .selectLength = 3});
    ASSERT_TRUE(peer.waitUntilReady()) << peer.transcript().toStdString();
    // Near the top left of the screen, where the picker fits below and to the right of the caret.
    ASSERT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                         QString::fromLatin1(kFieldPeerTitle), QStringLiteral("windowmove"), QStringLiteral("200"),
                         QStringLiteral("100")}));
    ASSERT_TRUE(eventually([&] { return peer.caret() && peer.caret()->top() < 250; }))
        << peer.transcript().toStdString();
    ASSERT_TRUE(AccessibilitySession::waitForFocusIn(peer.pid())) << "the field never showed on the bus";

    pressKeys({QStringLiteral("ctrl+c")});
    EXPECT_TRUE(home.waitForRows(
        QStringLiteral("SELECT c.title || '|' || c.before_text || '|' || c.after_text FROM copy_context c "
                       "JOIN tesras t ON t.uid = c.uid WHERE t.content = 'fox'"),
        {QStringLiteral("tesra field peer|the quick brown|jumps over the lazy dog")}))
        << "stored: " << home.texts().join(u'|').toStdString();

    // The pointer far from the field, in the screen's bottom right corner: the picker opening by it would sit up
    // and to its left.
    moveTo(QPoint(1400, 860));
    const auto caret = peer.caret();
    ASSERT_TRUE(caret) << peer.transcript().toStdString();
    summon();
    const Screen shown = tesra->waitForScreen([](const Screen& s) { return s.shell().has_value(); }, "the picker");
    ASSERT_TRUE(shown.shell());
    const QRect picker = shown.shell()->rect();
    // Six pixels right of and below the middle of the caret, give or take what the toolkits round.
    constexpr int kGap = 6;
    constexpr int kSlack = 6;
    const QPoint at(caret->left(), caret->center().y());
    const auto near = [](int a, int b) { return std::abs(a - b) <= kSlack; };
    EXPECT_TRUE(near(picker.left(), at.x() + kGap) && near(picker.top(), at.y() + kGap))
        << "caret at " << at.x() << "," << at.y() << "; picker at " << picker.x() << "," << picker.y();
}

} // namespace
} // namespace tesra::test
