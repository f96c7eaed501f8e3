// A newcomer's first minutes: the welcome, the tour, and the history the first copies make.
#include "journeys/journey_fixture.h"
#include "platform/linux/peer_window.h"

#include <QUrl>

namespace tesra::test {
namespace {

class FirstRun : public Journey {};

// A fresh start shows the welcome in front, whole; "Not now" leads to the picker and its tour, every step of which
// shows its whole card; the icon sits in the tray; and the store exists with nothing in it yet.
TEST_F(FirstRun, WelcomeNotNowAndTheTourLeadToAnEmptyPicker) {
    start();
    const Screen welcome = tesra->waitForScreen(
        [](const Screen& s) { return s.shell() && s.shell()->active() && s.find(saying(QStringLiteral("Not now"))); },
        "the welcome in front");
    EXPECT_NOTHING_CLIPPED(welcome);
    EXPECT_TRUE(welcome.window([](const Window& w) { return w.cls() == QStringLiteral("QSystemTrayIconSys"); }))
        << "no tray icon: " << welcome.texts().toStdString();

    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Not now")), "Not now"));
    endTour(true);

    const Screen picker = tesra->waitForScreen(
        [](const Screen& s) {
            return s.find(named(QStringLiteral("pickerSurface"))) && !s.find(named(QStringLiteral("coachNext")));
        },
        "the picker after the tour");
    EXPECT_NOTHING_CLIPPED(picker);
    EXPECT_EQ(home.rows(QStringLiteral("SELECT count(*) FROM tesras")), QStringList{QStringLiteral("0")});

    // Typing goes to the search box straight away.
    typeText(QStringLiteral("hello"));
    EXPECT_TRUE(tesra->waitFor(
        [](const Widget& w) { return w.cls() == QStringLiteral("QLineEdit") && w.text() == QStringLiteral("hello"); },
        "the typed search"));
}

// The pages behind the welcome's two doors are seen whole at the size the welcome opens at: no scroll bar, and
// "Back" inside the window rather than below its edge.
TEST_F(FirstRun, ThePagesBehindTheDoorsAreSeenWholeAtTheDefaultSize) {
    start();
    ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("doorNew")), "the welcome's doors"));
    const auto seenWhole = [&](const WidgetTest& page, const char* what) {
        const Screen shown = tesra->waitForScreen(
            [&](const Screen& s) { return s.shell() && s.find(page) && s.find(named(QStringLiteral("flowBack"))); },
            what);
        ASSERT_TRUE(shown.shell()) << what;
        EXPECT_EQ(shown.shell()->rect().size(), QSize(520, 560)) << what;
        const std::optional<Widget> back = shown.find(named(QStringLiteral("flowBack")));
        ASSERT_TRUE(back) << what;
        EXPECT_TRUE(shown.shell()->rect().contains(back->rect()))
            << what << ": Back is below the fold at " << back->describe().toStdString();
        EXPECT_TRUE(shown.all(ofClass(QStringLiteral("QScrollBar"))).isEmpty()) << what << " needs a scroll bar";
        EXPECT_NOTHING_CLIPPED(shown);
    };
    const struct {
        const char* door;
        const char* title;
    } doors[] = {{"doorNew", "Everything you copy,\non every device."},
                 {"doorJoin", "Sign in with the account\nyou use there."}};
    for (const auto& door : doors) {
        SCOPED_TRACE(door.door);
        ASSERT_TRUE(tesra->click(named(QString::fromLatin1(door.door)), door.door));
        seenWhole(saying(QString::fromUtf8(door.title)), "the page behind the door");
        ASSERT_TRUE(tesra->click(named(QStringLiteral("flowSignInEmail")), "Sign in with email"));
        seenWhole(saying(QStringLiteral("Sign in to your Tesra account.")), "Sign in");
        ASSERT_TRUE(tesra->click(named(QStringLiteral("flowBack")), "Back to the page behind the door"));
        ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("flowSignInEmail")), "the page behind the door again"));
        ASSERT_TRUE(tesra->click(named(QStringLiteral("flowBack")), "Back to the doors"));
        ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("doorJoin")), "the doors again"));
    }
}

// The main road: texts, a link, a picture and a file copied in other clients are stored as what they are;
// the history hotkey brings the picker up, a few letters find one copy, and Enter pastes it into the client the
// user came from, whose field then holds exactly that text.
TEST_F(FirstRun, CopiesOfEveryKindAreFoundAndEnterPastesIntoTheOtherClient) {
    ASSERT_TRUE(startHidden());

    copyText(QStringLiteral("zebra crossing at the north gate"));
    copyText(QStringLiteral("https://example.org/a/path?q=1"));
    copyPicture();
    ASSERT_TRUE(eventually([&] {
        return home.tryRows(QStringLiteral("SELECT count(*) FROM tesras WHERE kind = 'photo'")) ==
               QStringList{QStringLiteral("1")};
    })) << home.tryRows(QStringLiteral("SELECT kind, content FROM tesras")).join(u'|').toStdString();
    const QString file = home.path(QStringLiteral("report.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("a file copied from the file manager\n");
    }
    xclipOffer(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(file).toEncoded() + "\r\n");
    ASSERT_TRUE(eventually([&] {
        return home.tryRows(QStringLiteral("SELECT count(*) FROM tesras WHERE kind = 'file'")) ==
               QStringList{QStringLiteral("1")};
    })) << home.tryRows(QStringLiteral("SELECT kind, content FROM tesras")).join(u'|').toStdString();
    copyText(QStringLiteral("the last copy"));

    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    summon();
    const Screen picker = tesra->waitForScreen(
        [](const Screen& s) { return s.all(ofClass(QStringLiteral("tesra::ui::ResultRow"))).size() >= 3; },
        "the history's rows");
    EXPECT_NOTHING_CLIPPED(picker);

    typeText(QStringLiteral("zebra"));
    const Screen found = tesra->waitForScreen(
        [](const Screen& s) {
            const QList<Widget> rows = s.all(ofClass(QStringLiteral("tesra::ui::ResultRow")));
            return rows.size() == 1 && rows.first().text().contains(QStringLiteral("zebra crossing"));
        },
        "one row for zebra");
    EXPECT_NOTHING_CLIPPED(found);
    pressKeys({QStringLiteral("Return")});
    EXPECT_TRUE(tesra->waitForShellHidden());
    EXPECT_TRUE(peer.waitForText(QStringLiteral("zebra crossing at the north gate")))
        << peer.transcript().toStdString();
}

} // namespace
} // namespace tesra::test
