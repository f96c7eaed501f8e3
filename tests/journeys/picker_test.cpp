// Working on the history in the picker: delete and take it back, edit an item, combine several into one.
#include "journeys/journey_fixture.h"
#include "platform/linux/peer_window.h"

namespace tesra::test {
namespace {

const QString kRow = QStringLiteral("tesra::ui::ResultRow");

class PickerJourney : public Journey {
protected:
    // A history of `texts` (the last one newest) and the picker summoned over it, every row listed.
    void historyOf(const QStringList& texts) {
        startReady();
        pressKeys({QStringLiteral("Escape")});
        ASSERT_TRUE(tesra->waitForShellHidden());
        for (const QString& text : texts)
            copyText(text);
        summon();
        const Screen shown = tesra->waitForScreen(
            [&](const Screen& s) { return s.all(ofClass(kRow)).size() == texts.size(); }, "a row per copy");
        EXPECT_NOTHING_CLIPPED(shown);
    }
    std::optional<Widget> row(const QString& text) {
        return tesra->waitFor([&](const Widget& w) { return w.cls() == kRow && w.text().contains(text); },
                              "the row of a copy");
    }
};

// The selected row's trash button deletes the item: its row goes, and Ctrl+Z brings it back, in the list and in
// the store.
TEST_F(PickerJourney, DeleteThenUndoBringsTheItemBack) {
    historyOf({QStringLiteral("keep this one"), QStringLiteral("delete me please")});
    const auto selected =
        tesra->waitFor([](const Widget& w) { return w.cls() == kRow && w.flag("selected"); }, "the selected row");
    ASSERT_TRUE(selected);
    const QString deleted = selected->text();
    ASSERT_TRUE(tesra->click(named(QStringLiteral("clusterDelete")), "the selected row's trash button"));
    const Screen after = tesra->waitForScreen(
        [&](const Screen& s) {
            const QList<Widget> rows = s.all(ofClass(kRow));
            return rows.size() == 1 && rows.first().text() != deleted;
        },
        "the list without the deleted row");
    EXPECT_NOTHING_CLIPPED(after);

    pressKeys({QStringLiteral("ctrl+z")});
    tesra->waitForScreen([](const Screen& s) { return s.all(ofClass(kRow)).size() == 2; }, "the row back");
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT content FROM tesras ORDER BY content"),
                                 {QStringLiteral("delete me please"), QStringLiteral("keep this one")}))
        << home.texts().join(u'|').toStdString();
}

// A double click opens the item in the editor, whole at the default window size; a title typed there and saved is
// the item's title in the store.
TEST_F(PickerJourney, EditorEditsAndSavesAtTheDefaultSize) {
    historyOf({QStringLiteral("a paragraph worth a title")});
    const auto target = row(QStringLiteral("worth a title"));
    ASSERT_TRUE(target);
    moveTo(target->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    const Screen editor = tesra->waitForScreen(
        [](const Screen& s) { return s.find(named(QStringLiteral("titleField"))).has_value(); }, "the editor");
    EXPECT_NOTHING_CLIPPED(editor);
    ASSERT_TRUE(tesra->click(named(QStringLiteral("titleField")), "the title field"));
    pressKeys({QStringLiteral("ctrl+a")});
    typeText(QStringLiteral("Named by hand"));
    ASSERT_TRUE(tesra->waitFor(
        [](const Widget& w) {
            return w.name() == QStringLiteral("titleField") && w.text() == QStringLiteral("Named by hand");
        },
        "the typed title"));
    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Save")), "Save"));
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT title FROM tesras"), {QStringLiteral("Named by hand")}))
        << home.tryRows(QStringLiteral("SELECT title, content FROM tesras")).join(u'|').toStdString();
    EXPECT_TRUE(eventually([&] { return !tesra->screen().find(named(QStringLiteral("titleField"))); }));
}

// With combining on, two rows picked with Ctrl+click show the bulk bar whole, and Combine pastes both texts as one
// block into the client the user came from.
TEST_F(PickerJourney, TwoRowsPickedAndCombinedIntoTheOtherClient) {
    startReady();
    openSettings();
    openPane(QStringLiteral("General"));
    switchOn(QStringLiteral("Multi-select to combine"));
    closeSettingsAndHide();
    copyText(QStringLiteral("first half"));
    copyText(QStringLiteral("second half"));
    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    summon();

    for (const QString& text : {QStringLiteral("first half"), QStringLiteral("second half")}) {
        const auto target = row(text);
        ASSERT_TRUE(target);
        moveTo(target->rect().center());
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                             QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(tesra->waitFor(
            [&](const Widget& w) { return w.cls() == kRow && w.text().contains(text) && w.flag("checked"); },
            "the row picked"));
    }
    const Screen bulk = tesra->waitForScreen(
        [](const Screen& s) { return s.find(saying(QStringLiteral("2 selected"))).has_value(); }, "2 selected");
    EXPECT_NOTHING_CLIPPED(bulk);
    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Combine")), "Combine"));
    // The field reports its text a line at a time: the block's two lines come as two report lines.
    EXPECT_TRUE(eventually([&] {
        return peer.transcript().contains(QStringLiteral("text:first half|second half")) ||
               peer.transcript().contains(QStringLiteral("text:second half|first half"));
    })) << peer.transcript().toStdString();
}

} // namespace
} // namespace tesra::test
