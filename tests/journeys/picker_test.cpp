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
        ASSERT_TRUE(startHidden());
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
    // The widget `find` picks out of a screen, once a user could click it: it stays where it was on the screen
    // before (a bar that came above the list has moved the rows already), and no toast lies over its middle
    // (toasts float over the foot of the list for their few seconds, and a click there lands on the toast).
    std::optional<Widget> clickable(const std::function<std::optional<Widget>(const Screen&)>& find) {
        std::optional<Widget> found;
        std::optional<QRect> before;
        const bool ready = eventually([&] {
            const Screen s = tesra->screen();
            found = find(s);
            if (!found) return false;
            const QRect at = found->rect();
            const bool still = before == at;
            before = at;
            const QList<Widget> toasts = s.all(ofClass(QStringLiteral("tesra::widgets::ToastCard")));
            return still && std::none_of(toasts.cbegin(), toasts.cend(),
                                         [&](const Widget& t) { return t.rect().contains(at.center()); });
        });
        if (!ready)
            ADD_FAILURE() << "never clear to click: " << (found ? found->describe().toStdString() : "nothing found")
                          << "\nshown: " << tesra->screen().texts().toStdString();
        return ready ? found : std::nullopt;
    }
    // The button called `name` on the selected row, once the row shows it and a click would reach it.
    std::optional<Widget> onSelectedRow(const QString& name) {
        return clickable([&](const Screen& s) -> std::optional<Widget> {
            const auto selected = s.find([](const Widget& w) { return w.cls() == kRow && w.flag("selected"); });
            for (const Widget& w : s.all(named(name)))
                if (selected && selected->rect().contains(w.rect().center())) return w;
            return std::nullopt;
        });
    }
    // A Ctrl-click on the row of `text`, which then shows checked.
    void pick(const QString& text) {
        const auto target = clickable([&](const Screen& s) {
            return s.find([&](const Widget& w) { return w.cls() == kRow && w.text().contains(text); });
        });
        ASSERT_TRUE(target);
        moveTo(target->rect().center());
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"),
                             QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl")}));
        ASSERT_TRUE(tesra->waitFor(
            [&](const Widget& w) { return w.cls() == kRow && w.text().contains(text) && w.flag("checked"); },
            "the row picked"));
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

// A search's only row deleted leaves "No results"; Ctrl+Z brings the row back into that search's list at once, not
// only into the store.
TEST_F(PickerJourney, UndoInsideASearchShowsTheRowAgain) {
    historyOf({QStringLiteral("red lentil soup"), QStringLiteral("tomato salad")});
    typeText(QStringLiteral("lentil"));
    const QString rowText = QStringLiteral("red lentil soup");
    const auto onlyRow = [&](const Screen& s) {
        const QList<Widget> rows = s.all(ofClass(kRow));
        return rows.size() == 1 && rows.first().text().contains(rowText);
    };
    tesra->waitForScreen(onlyRow, "one row for lentil");
    const auto trash = onSelectedRow(QStringLiteral("clusterDelete"));
    ASSERT_TRUE(trash);
    clickAt(trash->rect().center());
    const QString noResults = QString::fromUtf8("No results for “lentil”");
    ASSERT_TRUE(tesra->waitFor(saying(noResults), "no results for lentil"));
    ASSERT_TRUE(home.waitForRows(QStringLiteral("SELECT content FROM tesras"), {QStringLiteral("tomato salad")}));

    pressKeys({QStringLiteral("ctrl+z")});
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT content FROM tesras ORDER BY content"),
                                 {rowText, QStringLiteral("tomato salad")}))
        << home.texts().join(u'|').toStdString();
    const Screen back = tesra->waitForScreen(onlyRow, "the lentil row back in the list");
    EXPECT_FALSE(back.find(saying(noResults))) << back.texts().toStdString();
    EXPECT_NOTHING_CLIPPED(back);
}

// "Undo" clicked on the toast of a delete puts the item back with its file, and on the toast of a bulk delete that
// took kept items too puts every one back: the store holds each as it was, with its time and its kept state.
TEST_F(PickerJourney, UndoClickedOnTheToastBringsBackWhatADeleteAndABulkDeleteTook) {
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("first note"));
    copyText(QStringLiteral("second note"));
    copyPicture();
    ASSERT_TRUE(eventually([&] {
        return home.tryRows(QStringLiteral("SELECT count(*) FROM tesras WHERE kind = 'photo' AND have_blob = 1")) ==
               QStringList{QStringLiteral("1")};
    }));
    copyText(QStringLiteral("fourth note"));
    summon();
    tesra->waitForScreen([](const Screen& s) { return s.all(ofClass(kRow)).size() == 4; }, "a row per copy");

    // Two notes kept with Ctrl+K on the selected row, the selection moved to each with the arrow keys.
    for (const QString& text : {QStringLiteral("fourth note"), QStringLiteral("second note")}) {
        bool there = false;
        for (int step = 0; step < 8 && !there; ++step) {
            const auto selected = tesra->waitFor([](const Widget& w) { return w.cls() == kRow && w.flag("selected"); },
                                                 "the selected row");
            there = selected && selected->text().contains(text);
            if (!there) pressKeys({step < 4 ? QStringLiteral("Down") : QStringLiteral("Up")});
        }
        ASSERT_TRUE(there) << text.toStdString();
        pressKeys({QStringLiteral("ctrl+k")});
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT promoted FROM tesras WHERE content = '") + text +
                                QStringLiteral("'")) == QStringList{QStringLiteral("1")};
        })) << text.toStdString()
            << " not kept";
    }
    const QString everything = QStringLiteral(
        "SELECT uid, created_at, promoted, kind, content, blob_key FROM tesras ORDER BY created_at, uid");
    const QStringList before = home.rows(everything);
    ASSERT_EQ(before.size(), 4);
    const QStringList keys = home.rows(QStringLiteral("SELECT blob_key FROM tesras WHERE kind = 'photo'"));
    ASSERT_EQ(keys.size(), 1);
    const QString photoUid = home.rows(QStringLiteral("SELECT uid FROM tesras WHERE kind = 'photo'")).value(0);
    const QString blob = home.dataDir() + QStringLiteral("/blobs/") + keys.first();
    ASSERT_TRUE(QFile::exists(blob)) << blob.toStdString();

    // The picture deleted with its row's trash button; its toast's Undo puts it back, file and all.
    bool onPhoto = false;
    for (int step = 0; step < 8 && !onPhoto; ++step) {
        const auto selected =
            tesra->waitFor([](const Widget& w) { return w.cls() == kRow && w.flag("selected"); }, "the selected row");
        onPhoto = selected && selected->raw.value(QStringLiteral("uid")).toString() == photoUid;
        if (!onPhoto) pressKeys({step < 4 ? QStringLiteral("Up") : QStringLiteral("Down")});
    }
    ASSERT_TRUE(onPhoto);
    const auto trash = onSelectedRow(QStringLiteral("clusterDelete"));
    ASSERT_TRUE(trash);
    clickAt(trash->rect().center());
    ASSERT_TRUE(eventually([&] { return home.rows(everything).size() == 3; })) << "the delete did not happen";
    ASSERT_TRUE(tesra->waitFor(saying(QStringLiteral("Deleted")), "the Deleted toast"));
    ASSERT_TRUE(tesra->click(named(QStringLiteral("toastAction")), "Undo on the Deleted toast"));
    EXPECT_TRUE(home.waitForRows(everything, before)) << home.rows(everything).join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(blob)) << "the picture's file did not come back";

    // Three rows, both kept ones among them, picked and deleted from the bulk bar after the question; Undo on
    // "3 deleted" puts all three back.
    for (const QString& text :
         {QStringLiteral("fourth note"), QStringLiteral("second note"), QStringLiteral("first note")})
        pick(text);
    const Screen bulk = tesra->waitForScreen(
        [](const Screen& s) { return s.find(saying(QStringLiteral("3 selected"))).has_value(); }, "3 selected");
    EXPECT_NOTHING_CLIPPED(bulk);
    const auto bar = bulk.find(named(QStringLiteral("bulkBar")));
    const auto first =
        bulk.find([](const Widget& w) { return w.cls() == kRow && w.text().contains(QStringLiteral("fourth note")); });
    ASSERT_TRUE(bar && first);
    EXPECT_GT(first->rect().top(), bar->rect().bottom()) << "the bar sits over the first row";
    ASSERT_TRUE(tesra->click(
        [](const Widget& w) {
            return w.raw.value(QStringLiteral("path")).toString().contains(QStringLiteral("bulkBar")) &&
                   saying(QStringLiteral("Delete"))(w);
        },
        "Delete on the bulk bar"));
    ASSERT_TRUE(tesra->click(named(QStringLiteral("confirmConfirm")), "Delete in the question"));
    ASSERT_TRUE(eventually([&] { return home.rows(everything).size() == 1; })) << "the bulk delete did not happen";
    ASSERT_TRUE(tesra->waitFor(saying(QStringLiteral("3 deleted")), "the 3 deleted toast"));
    ASSERT_TRUE(tesra->click(named(QStringLiteral("toastAction")), "Undo on the 3 deleted toast"));
    EXPECT_TRUE(home.waitForRows(everything, before)) << home.rows(everything).join(u'\n').toStdString();
    const Screen back = tesra->waitForScreen([](const Screen& s) { return s.all(ofClass(kRow)).size() == 4; },
                                             "every row back in the list");
    EXPECT_NOTHING_CLIPPED(back);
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

    for (const QString& text : {QStringLiteral("first half"), QStringLiteral("second half")})
        ASSERT_NO_FATAL_FAILURE(pick(text));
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
