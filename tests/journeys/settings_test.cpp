// Settings as a user goes through them: every pane, and the backup switch that must not lock them out.
#include "journeys/journey_fixture.h"

namespace tesra::test {
namespace {

class SettingsJourney : public Journey {};

// A desktop session on which no keyring was ever made: a session bus of its own, whose keyring daemon starts when
// first asked (as D-Bus starts it) in a home of its own, and has no login keyring yet.
class KeyringWithoutLogin {
public:
    explicit KeyringWithoutLogin(const QString& dir)
        : m_address(QStringLiteral("unix:path=") + dir + QStringLiteral("/bus")) {
        for (const char* sub : {"home", "data"})
            QDir(dir).mkpath(QString::fromLatin1(sub));
        QDir(dir).mkdir(QStringLiteral("run"));
        QFile::setPermissions(dir + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_bus.setProcessEnvironment(m_env);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                     QStringLiteral("--address=") + m_address});
        m_ready = m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(10'000);
    }
    ~KeyringWithoutLogin() {
        // The keyring daemons leave with their bus.
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }
    KeyringWithoutLogin(const KeyringWithoutLogin&) = delete;
    KeyringWithoutLogin& operator=(const KeyringWithoutLogin&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] QString address() const { return m_address; }

    // What a user does to make the login keyring: the keyring daemon started again with a password, which makes
    // that keyring and takes over from the daemon running so far.
    bool makeLoginKeyring() {
        QProcess daemon;
        daemon.setProcessEnvironment(m_env);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--replace"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted(5000)) return false;
        daemon.write("a new login password");
        daemon.closeWriteChannel();
        if (!daemon.waitForFinished(20'000)) return false;
        return eventually([&] {
            QProcess ask;
            ask.setProcessEnvironment(m_env);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                       QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                       QStringLiteral("string:org.freedesktop.Secret.Service"), QStringLiteral("string:Collections")});
            return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("collection/login");
        });
    }

private:
    QString m_address;
    QProcessEnvironment m_env;
    QProcess m_bus;
    bool m_ready = false;
};

// Every pane of the rail opens when clicked, shows its own content and cuts nothing off at the default size.
TEST_F(SettingsJourney, EveryPaneOpensWhole) {
    startReady();
    openSettings();
    const Screen first = tesra->screen();
    QStringList panes;
    for (const Widget& w : first.all([](const Widget& w) { return w.name() == QStringLiteral("navLabel"); }))
        panes.append(w.text());
    ASSERT_GE(panes.size(), 6) << first.texts().toStdString();
    for (const QString& pane : panes) {
        ASSERT_TRUE(
            tesra->click([&](const Widget& w) { return w.name() == QStringLiteral("navLabel") && w.text() == pane; },
                         "a pane's entry in the rail"));
        // The pane's heading repeats its name above its rows.
        const Screen shown = tesra->waitForScreen(
            [&](const Screen& s) { return s.all(saying(pane)).size() >= 2 && s.shell() && s.shell()->active(); },
            "the pane's heading");
        EXPECT_NOTHING_CLIPPED(shown) << "in " << pane.toStdString();
    }
}

// Automatic backup turned on with a passphrase typed twice, Settings closed and opened again: the program is still
// there and Settings opens on its panes, with the switch on.
TEST_F(SettingsJourney, BackupTurnedOnThenSettingsOpenedAgain) {
    startReady();
    openSettings();
    openPane(QStringLiteral("Vault and storage"));
    pressInPane(named(QStringLiteral("backupSwitch")), "the backup switch");
    pressInPane([](const Widget& w) { return w.name() == QStringLiteral("passphraseInput"); }, "the passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupRepeat")), "the repeated passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    const Screen filled = tesra->screen();
    EXPECT_NOTHING_CLIPPED(filled);
    pressInPane(named(QStringLiteral("setupConfirm")), "Turn on");
    ASSERT_TRUE(
        tesra->waitFor([](const Widget& w) { return w.name() == QStringLiteral("backupSwitch") && w.flag("checked"); },
                       "the backup switch on"));

    ASSERT_TRUE(tesra->click(named(QStringLiteral("settingsClose")), "the close button of Settings"));
    ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("pickerSurface")), "the picker again"));
    openSettings();
    EXPECT_TRUE(tesra->running());
    openPane(QStringLiteral("Vault and storage"));
    scrollTo(named(QStringLiteral("backupSwitch")), QStringLiteral("paneScroll"), "the backup switch");
    const Screen again = tesra->waitForScreen(
        [](const Screen& s) {
            const auto toggle = s.find(named(QStringLiteral("backupSwitch")));
            return toggle && toggle->flag("checked");
        },
        "the backup switch still on");
    EXPECT_NOTHING_CLIPPED(again);
}

// On a desktop whose keyring has no login keyring yet, turning on backups says in plain words that the key could
// not be stored and what to do; once the user has made the keyring (which starts its daemon again), the next
// "Turn on" stores the key, without a restart of Tesra.
TEST_F(SettingsJourney, BackupOnAKeyringWithoutLoginKeyringSaysWhatToDoThenWorksOnceItIsMade) {
    TempDir session;
    KeyringWithoutLogin keyring(session.path());
    ASSERT_TRUE(keyring.ready());
    start({}, {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + keyring.address()});
    ASSERT_TRUE(tesra->click(saying(QStringLiteral("Not now")), "the welcome's Not now"));
    endTour();
    openSettings();
    openPane(QStringLiteral("Vault and storage"));
    pressInPane(named(QStringLiteral("backupSwitch")), "the backup switch");
    pressInPane([](const Widget& w) { return w.name() == QStringLiteral("passphraseInput"); }, "the passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupRepeat")), "the repeated passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupConfirm")), "Turn on");

    const auto said =
        tesra->waitFor([](const Widget& w) { return w.name() == QStringLiteral("setupError") && !w.text().isEmpty(); },
                       "what went wrong");
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Tesra couldn\u2019t store the backup key in your keyring: ")))
        << said->text().toStdString();
    EXPECT_FALSE(said->text().contains(QStringLiteral("keychain"))) << said->text().toStdString();
    EXPECT_FALSE(said->text().contains(QStringLiteral("/org/freedesktop"))) << said->text().toStdString();
    EXPECT_NOTHING_CLIPPED(tesra->screen());

    ASSERT_TRUE(keyring.makeLoginKeyring());
    pressInPane(named(QStringLiteral("setupConfirm")), "Turn on, again");
    const Screen on = tesra->waitForScreen(
        [](const Screen& s) {
            const auto toggle = s.find(named(QStringLiteral("backupSwitch")));
            return toggle && toggle->flag("checked");
        },
        "the backup switch on");
    EXPECT_FALSE(on.find([](const Widget& w) {
        return w.name() == QStringLiteral("setupError") && !w.text().isEmpty();
    })) << on.texts().toStdString();
}

} // namespace
} // namespace tesra::test
