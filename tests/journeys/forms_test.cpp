// Forms a user fills in, each seen whole in the window at its own size: the own-server connect form, the share
// sheet in the picker, the backup set-up and the history clearing of the storage pane.
#include "journeys/journey_fixture.h"
#include "support/fake_account/fake_account_server.h"

namespace tesra::test {
namespace {

// Texts and controls: the parts of a form that must never run into one another.
bool faceOf(const Widget& w) {
    static const QStringList faces = {QStringLiteral("TextLabel"), QStringLiteral("MessageLine"),
                                      QStringLiteral("QLineEdit"), QStringLiteral("Button"),
                                      QStringLiteral("GlyphView"), QStringLiteral("QrCodeView")};
    return std::any_of(faces.cbegin(), faces.cend(), [&](const QString& face) { return w.cls().endsWith(face); });
}

// What keeps the form called `form` from being seen whole: a part reaching out of it, a part squeezed shorter than
// it needs, and two texts or controls lying over each other. Empty when it is whole.
QStringList formFaults(const Screen& screen, const QString& form) {
    const auto box = screen.find(named(form));
    if (!box) return {QStringLiteral("no ") + form + QStringLiteral(" on screen")};
    QList<Widget> parts;
    for (const Widget& w : screen.all([](const Widget&) { return true; }))
        if (w.raw.value(QStringLiteral("path")).toString().split(u'/').contains(form) && !w.rect().isEmpty())
            parts.append(w);
    QStringList out;
    for (const Widget& part : parts) {
        if (!box->rect().contains(part.rect())) out.append(part.describe() + QStringLiteral(" reaches out of ") + form);
        if (const int needs = part.raw.value(QStringLiteral("needs")).toInt(); needs > part.rect().height())
            out.append(part.describe() + QStringLiteral(" squeezed from %1 px").arg(needs));
    }
    // A control drawn inside another (the eye button in a passphrase field) names its holder in its path.
    const auto holds = [](const Widget& outer, const Widget& inner) {
        return !outer.name().isEmpty() &&
               inner.raw.value(QStringLiteral("path")).toString().split(u'/').contains(outer.name());
    };
    for (qsizetype i = 0; i < parts.size(); ++i)
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            const Widget& a = parts[i];
            const Widget& b = parts[j];
            if (faceOf(a) && faceOf(b) && a.rect().intersects(b.rect()) && !holds(a, b) && !holds(b, a))
                out.append(a.describe() + QStringLiteral(" runs into ") + b.describe());
        }
    return out;
}

testing::AssertionResult seenWhole(const Screen& screen, const QString& form) {
    const QStringList faults = formFaults(screen, form);
    if (faults.isEmpty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << form.toStdString() << " not seen whole:\n"
                                       << faults.join(u'\n').toStdString();
}

class FormsJourney : public Journey {
protected:
    // Types `text` into the field called `name` in place of what it holds.
    void fill(const QString& name, const QString& text) {
        ASSERT_TRUE(tesra->click(named(name), "a field"));
        pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        typeText(text);
    }
    // The screen once the widget called `name` shows `text`.
    Screen waitForText(const QString& name, const QString& text, int timeoutMs = kJourneyWaitMs) {
        return tesra->waitForScreen(
            [&](const Screen& s) {
                const auto w = s.find(named(name));
                return w && w->text() == text;
            },
            "a text", timeoutMs);
    }
    // The screen once the line called `error` says why the action of the button called `button` failed, and the
    // button takes a click again.
    Screen waitForFailure(const QString& error, const QString& button) {
        return tesra->waitForScreen(
            [&](const Screen& s) {
                const auto said = s.find(named(error));
                const auto again = s.find(named(button));
                return said && !said->text().isEmpty() && again && !again->flag("disabled");
            },
            "a failure's sentence", 60'000);
    }
    // Opens the connect dialog from the Sync and account pane and goes on to the own-server form.
    void openOwnServerForm() {
        openSettings();
        openPane(QStringLiteral("Sync and account"));
        pressInPane(named(QStringLiteral("connect")), "Connect\u2026");
        ASSERT_TRUE(tesra->click(named(QStringLiteral("connectServer")), "Your own server"));
        ASSERT_TRUE(tesra->click(named(QStringLiteral("connectNext")), "Next"));
        ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("connectAddress")), "the server address field"));
    }
    // Settings opened from the picker, the desktop connected to the server at `root`, and back in the picker.
    void connectTo(const QString& root) {
        openOwnServerForm();
        fill(QStringLiteral("connectAddress"), root);
        fill(QStringLiteral("connectPassphrase"), QStringLiteral("orbit lantern meadow 42"));
        ASSERT_TRUE(tesra->click(named(QStringLiteral("connectConnect")), "Connect"));
        ASSERT_TRUE(tesra->waitFor(saying(QStringLiteral("Connected to your own server, end-to-end encrypted")),
                                   "the pane connected", 120'000));
        ASSERT_TRUE(tesra->click(named(QStringLiteral("settingsClose")), "the close button of Settings"));
        ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("pickerSurface")), "the picker again"));
    }
};

// The own-server form opened from Settings, at Settings' 740 x 560: whole when it opens, with "Advanced" open, after
// a test that reached nothing and after a connect that failed; then a connect to a server that answers binds the
// desktop to it.
TEST_F(FormsJourney, TheOwnServerFormStaysWholeUntilItConnects) {
    fake::ServerThread server;
    startReady();
    openOwnServerForm();
    const QString form = QStringLiteral("connectDialog");
    EXPECT_TRUE(seenWhole(tesra->screen(), form)) << "as it opens";

    ASSERT_TRUE(tesra->click(named(QStringLiteral("connectAdvanced")), "Advanced"));
    ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("connectSecret")), "the enrolment secret field"));
    fill(QStringLiteral("connectAddress"), QStringLiteral("127.0.0.1:9"));
    ASSERT_TRUE(tesra->click(named(QStringLiteral("connectTest")), "Test"));
    EXPECT_TRUE(
        seenWhole(waitForText(QStringLiteral("connectHealth"), QStringLiteral("Can't reach that server.")), form))
        << "after the test";

    fill(QStringLiteral("connectPassphrase"), QStringLiteral("orbit lantern meadow 42"));
    ASSERT_TRUE(tesra->click(named(QStringLiteral("connectConnect")), "Connect"));
    const Screen failed = waitForFailure(QStringLiteral("connectError"), QStringLiteral("connectConnect"));
    EXPECT_TRUE(seenWhole(failed, form)) << "after the failed connect";
    EXPECT_NOTHING_CLIPPED(failed);

    fill(QStringLiteral("connectAddress"), server.server().root());
    ASSERT_TRUE(tesra->click(named(QStringLiteral("connectConnect")), "Connect"));
    ASSERT_TRUE(tesra->waitFor(saying(QStringLiteral("Connected to your own server, end-to-end encrypted")),
                               "the pane connected", 120'000));
    EXPECT_FALSE(tesra->screen().find(named(form))) << "the dialog stayed open";
}

// The share sheet opened from a row's menu in the picker at the size a new install opens it (440 x 540): its offline
// code, the link's options and "Create link" are seen whole without a scroll, and "Create link" makes the link.
TEST_F(FormsJourney, TheShareSheetIsSeenWholeInThePickerOfANewInstall) {
    fake::ServerThread server;
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("https://example.com/meeting/notes-2027"));
    summon();
    connectTo(server.server().root());
    const auto picker = tesra->screen().shell();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->rect().size(), QSize(440, 540)) << "the picker of a new install";

    ASSERT_TRUE(tesra->click(named(QStringLiteral("clusterMore")), "the row's menu button"));
    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Share")), "Share in the row's menu"));
    const Screen shown = tesra->waitForScreen(
        [](const Screen& s) { return s.find(named(QStringLiteral("shareCreate"))).has_value(); }, "the share sheet");
    EXPECT_TRUE(seenWhole(shown, QStringLiteral("shareDialog")));
    EXPECT_NOTHING_CLIPPED(shown);

    ASSERT_TRUE(tesra->click(named(QStringLiteral("shareCreate")), "Create link"));
    const auto url = tesra->waitFor(named(QStringLiteral("shareUrl")), "the link", 60'000);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->text().startsWith(server.server().root())) << url->text().toStdString();
}

// The backup set-up scrolled into view and confirmed while no keyring answers: the sentence that says so grows the
// form under the fields, and its buttons stay in the pane's sight, where a click on Cancel closes the form.
TEST_F(FormsJourney, ABackupSetUpFailureKeepsItsButtonsInSight) {
    // No session bus, so no keyring to take the backup key.
    start({}, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + home.path(QStringLiteral("no-bus"))});
    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Not now")), "the welcome's Not now"));
    endTour();
    openSettings();
    openPane(QStringLiteral("Vault and storage"));
    pressInPane(named(QStringLiteral("backupSwitch")), "the backup switch");
    pressInPane(named(QStringLiteral("passphraseInput")), "the passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupRepeat")), "the repeated passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupConfirm")), "Turn on");
    const Screen failed = waitForFailure(QStringLiteral("setupError"), QStringLiteral("setupConfirm"));
    const auto pane = failed.find(named(QStringLiteral("paneScroll")));
    ASSERT_TRUE(pane);
    for (const char* name : {"setupError", "setupCancel", "setupConfirm"}) {
        const auto part = failed.find(named(QString::fromLatin1(name)));
        ASSERT_TRUE(part) << name;
        EXPECT_TRUE(pane->rect().contains(part->rect()))
            << part->describe().toStdString() << " out of the pane's sight " << pane->describe().toStdString();
    }
    EXPECT_NOTHING_CLIPPED(failed);
    clickAt(failed.find(named(QStringLiteral("setupCancel")))->rect().center());
    EXPECT_TRUE(eventually([&] { return !tesra->screen().find(named(QStringLiteral("setupConfirm"))); }))
        << "Cancel, clicked where it shows, did not close the set-up";
}

// "Clear all history" confirmed: the pane's line that tells how it went is in sight once it has cleared, though it
// stands at the foot of a pane taller than the window.
TEST_F(FormsJourney, ClearingHistoryTellsItsOutcomeInSight) {
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("first of the history"));
    copyText(QStringLiteral("second of the history"));
    summon();
    openSettings();
    openPane(QStringLiteral("Vault and storage"));
    pressInPane(named(QStringLiteral("clearHistory")), "Clear\u2026");
    ASSERT_TRUE(tesra->click(named(QStringLiteral("confirmConfirm")), "Delete history"));
    const Screen cleared = waitForText(QStringLiteral("storageStatus"), QStringLiteral("Cleared 2 items."));
    const auto pane = cleared.find(named(QStringLiteral("paneScroll")));
    const auto status = cleared.find(named(QStringLiteral("storageStatus")));
    ASSERT_TRUE(pane && status);
    EXPECT_TRUE(pane->rect().contains(status->rect()))
        << status->describe().toStdString() << " out of the pane's sight " << pane->describe().toStdString();
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT count(*) FROM tesras"), {QStringLiteral("0")}));
}

} // namespace
} // namespace tesra::test
