/*
 * Runs the settings surface with real widgets and checks the update flow of its About pane and the
 * file choosers it opens. For updates, a real check and installer talk to two local servers, the
 * process runner is a fake, and a counter takes the place of ending the process. A test sets the
 * manifest reply, calls pressCheck(), clicks "updateNow" and waits for the pane's message. For
 * choosers, the surface sits in a window that stays on top, and a timer inspects each dialog while
 * it is open, then closes it.
 */
#include "app/surfaces/settings_surface.h"

#include "app/updates/self_update.h"
#include "app/updates/update_check.h"
#include "platform/fake/fake_process_runner.h"
#include "platform/install/installer.h"
#include "theme/tesra_theme.h"
#include "ui/settings/about_pane.h"
#include "ui/settings/settings_view.h"
#include "widgets/ghost_button.h"

#include "data/repo/repo_fixture.h"
#include "support/fake_mac_install.h"
#include "support/loopback_http_server.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tesra::test {
namespace {

using namespace std::chrono_literals;
using platform::HostOs;
using ui::settings::AboutPane;
using ui::settings::SettingsView;

// The settings window as the shell builds it, with the shell's real release check and installer behind its
// About pane: the manifest and the download come from servers on 127.0.0.1, the macOS install tools are faked
// and ending the process is counted. The running version is 1.2.3.
class AboutPaneUpdates : public RepoFixture {
protected:
    // Two servers, so that a test can set the replies and count the requests for the manifest and
    // the download separately.
    LoopbackHttpServer manifest;
    LoopbackHttpServer download;
    QNetworkAccessManager network;
    platform::FakeProcessRunner runner;
    QList<QUrl> opened;
    int ended = 0;
    // Declared in order of use: selfUpdate works on *installer, and the surface points at check
    // and selfUpdate. Destruction runs in reverse, so users go before what they use.
    std::unique_ptr<app::UpdateCheck> check;
    std::unique_ptr<platform::Installer> installer;
    std::unique_ptr<app::SelfUpdate> selfUpdate;
    std::unique_ptr<QWidget> surface;
    // Borrowed from the surface's widget tree and valid only until the surface is reset.
    AboutPane* about = nullptr;

    void SetUp() override {
        RepoFixture::SetUp();
        qputenv("TESRA_UPDATE_MANIFEST", (manifest.root() + QStringLiteral("/latest.json")).toUtf8());
        fakeMacInstallTools(runner);
        download.contentType = "application/octet-stream";
        // The macOS test hashes these 4000 bytes to offer a matching checksum.
        download.body = QByteArray(4000, 'd');
    }

    void TearDown() override {
        // The surface holds plain pointers to the repository, the check and the installer, so it
        // goes before them.
        surface.reset();
        qunsetenv("TESRA_UPDATE_MANIFEST");
    }

    // Opens the window on its About pane with the release check and installer of `os`.
    void open(HostOs os) {
        QDir().mkpath(dir.file(QStringLiteral("downloads")));
        QDir().mkpath(dir.file(QStringLiteral("mnt")));
        // Call open() once per test: these objects are replaced before the old surface, which
        // would still point at them, is destroyed.
        check = std::make_unique<app::UpdateCheck>(network, app::UpdateCheckOptions{.os = os});
        // The executable path names an application under /Applications, while the install target
        // lies in the scratch folder, away from any real copy.
        installer = std::make_unique<platform::Installer>(
            runner,
            platform::InstallPaths{.executable = QStringLiteral("/Applications/Tesra.app/Contents/MacOS/Tesra"),
                                   .target = dir.file(QStringLiteral("Applications/Tesra.app")),
                                   .tempDir = dir.file(QStringLiteral("mnt"))},
            [] {});
        selfUpdate = std::make_unique<app::SelfUpdate>(
            network, *installer, [this] { ++ended; },
            app::SelfUpdateOptions{.os = os, .tempRoot = dir.file(QStringLiteral("downloads")), .stall = 2s});
        // The factory returns a plain pointer, and the unique_ptr takes ownership of it. openUrl
        // records the address and reports success, so no browser starts.
        surface.reset(app::makeSettingsSurface({.repo = repo.get(),
                                                .clock = &time,
                                                .timers = &time,
                                                .os = os,
                                                .openUrl =
                                                    [this](const QUrl& url) {
                                                        opened << url;
                                                        return true;
                                                    },
                                                .updateCheck = check.get(),
                                                .selfUpdate = selfUpdate.get()}));
        new theme::TesraTheme(surface.get(), theme::TesraColors::light());
        auto* view = surface->findChild<SettingsView*>();
        ASSERT_TRUE(view);
        view->selectSection(SettingsView::about);
        surface->show();
        about = qobject_cast<AboutPane*>(view->pane(SettingsView::about));
        ASSERT_TRUE(about);
        // Waits because the version may be filled in after the pane is built. The "same release"
        // case below relies on this value.
        QTRY_COMPARE(about->version(), QStringLiteral("1.2.3"));
    }

    // Gives null for an unknown name, and callers use the result directly, so renaming a widget
    // means changing its name in the tests too.
    [[nodiscard]] QWidget* find(const char* name) const {
        return surface->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // Presses "Check for updates" and waits until the check answered.
    void pressCheck() {
        // mouseClick delivers the press before it returns, so checking() must already be true when
        // the wait begins. If the check started from a later event, the wait would end at once on
        // the old message.
        QTest::mouseClick(find("checkUpdates"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!about->checking(), 10'000);
    }

    // A manifest offering `version` for `platform` at `url`.
    static QByteArray offer(const QString& version, const QString& platform, const QString& url,
                            const QString& sha = {}) {
        // The arg() overload with several strings fills all the places in one pass, so a percent
        // sequence inside an address is not mistaken for another placeholder.
        return QStringLiteral(
                   R"({"version":"%1","notes":" Faster search. ","platforms":{"%2":{"url":"%3","sha256":"%4"}}})")
            .arg(version, platform, url, sha)
            .toUtf8();
    }
    [[nodiscard]] QString dmg() const { return download.root() + QStringLiteral("/Tesra-2.0.dmg"); }
    [[nodiscard]] QString sha256(const QByteArray& bytes) const {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
};

TEST_F(AboutPaneUpdates, TheManifestsAnswerIsWhatThePaneSays) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString message;
        bool updateNow;
        bool downloadPage;
    };
    const QString page = QStringLiteral("https://example.com/tesra-2.0.tar.gz");
    // The two buttons never show together: an offer brings "updateNow", a failed check brings
    // "downloadPage", and being up to date brings neither. A manifest that offers 2.0 for macOS
    // only counts as up to date on Linux.
    const Case cases[] = {
        {"a newer release here", 200, offer("2.0", "linux", page), "Update available: 2.0", true, false},
        {"the same release", 200, offer("1.2.3", "linux", page), "You're on the latest version.", false, false},
        {"only another platform's release", 200, offer("2.0", "macos", page), "You're on the latest version.", false,
         false},
        {"a failing server", 503, "{}", "Couldn't check for updates. 127.0.0.1 answered HTTP 503.", false, true},
        {"an unreadable manifest", 200, "{not json",
         "Couldn't check for updates. The update file on 127.0.0.1 couldn't be read.", false, true},
    };
    // One window serves all the rows, so each row also checks that the previous result is cleared.
    // The first shows "updateNow", for example, and the second must hide it again.
    open(HostOs::Linux);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manifest.status = c.status;
        manifest.body = c.body;
        pressCheck();
        EXPECT_EQ(about->message(), c.message);
        EXPECT_EQ(find("updateNow")->isVisible(), c.updateNow);
        EXPECT_EQ(find("downloadPage")->isVisible(), c.downloadPage);
    }
    // One request for each press: no answer is reused from an earlier check, and the 503 is not
    // retried.
    EXPECT_EQ(manifest.requestsTo("/latest.json").size(), std::size(cases));
}

// Linux has no release that installs itself: "Update now" says so and opens the release's download, when the
// manifest named a web address for it.
TEST_F(AboutPaneUpdates, OnLinuxUpdateNowOpensTheReleasesWebAddressOnly) {
    const struct {
        QString url;
        QList<QUrl> opened;
    } cases[] = {
        {QStringLiteral("https://example.com/tesra-2.0.tar.gz"),
         {QUrl(QStringLiteral("https://example.com/tesra-2.0.tar.gz"))}},
        {QStringLiteral("file:///etc/passwd"), {}},
    };
    open(HostOs::Linux);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        // "ab" is no SHA-256 value, which would be 64 hex digits. It does no harm here because
        // Linux downloads nothing to compare it with.
        manifest.body = offer("2.0", "linux", c.url, QStringLiteral("ab"));
        pressCheck();
        // Also proves that the message from the previous row is gone; otherwise the wait below
        // could pass on old text before the click had any effect.
        ASSERT_EQ(about->message(), "Update available: 2.0");
        QTest::mouseClick(find("updateNow"), Qt::LeftButton);
        QTRY_COMPARE(about->message(), "Could not update in place. Opening the download page.");
        // The pane's text is the same for both rows, so only this list shows that the file address
        // was refused.
        EXPECT_EQ(opened, c.opened);
    }
    EXPECT_TRUE(download.requests.isEmpty());
    EXPECT_TRUE(runner.calls().isEmpty());
    EXPECT_EQ(ended, 0);
}

// On macOS the download is verified and installed, each step's text shown, and the process ends; a download
// that fails its check installs nothing and falls back to the browser.
TEST_F(AboutPaneUpdates, OnMacOsUpdateNowShowsEachStepAndInstallsOnlyAVerifiedDownload) {
    open(HostOs::MacOs);
    // The hash of another text, so it cannot match the 4000 bytes the server sends.
    manifest.body = offer("2.0", "macos", dmg(), sha256("something else"));
    pressCheck();
    ASSERT_EQ(about->message(), "Update available: 2.0");
    QTest::mouseClick(find("updateNow"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(about->message(), "Could not update in place. Opening the download page.", 10'000);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(dmg())});
    // The checksum is compared before any install tool runs, so a mismatch leaves the runner
    // without a single call.
    EXPECT_TRUE(runner.calls().isEmpty()) << "nothing installs from a download that fails its check";
    EXPECT_EQ(ended, 0);

    // The same pane must recover from the failed attempt. The checksum is now right but in
    // capitals, while sha256() gives lower case, so the comparison has to ignore case.
    manifest.body = offer("2.0", "macos", dmg(), sha256(download.body).toUpper());
    pressCheck();
    // Set before the click so that the reply waits for release(). A local download could otherwise
    // finish before the "Downloading" text was ever seen.
    download.hold = true;
    QTest::mouseClick(find("updateNow"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(about->message(), "Downloading\u2026", 10'000);
    download.release();
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 10'000);
    EXPECT_EQ(about->message(), "Installing. Tesra will restart\u2026");
    // One call over both rounds: the rejected download added none.
    EXPECT_EQ(runner.callsTo(kDitto).size(), 1);
}

// The settings sit in the application's window, which stays on top of other programs. Every file chooser they
// open must be that window's own and on top too: a chooser only transient for it is stacked under it and the
// window then ignores every click.
class SettingsChoosers : public RepoFixture {
protected:
    std::unique_ptr<QWidget> window;

    void SetUp() override {
        RepoFixture::SetUp();
        window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        new theme::TesraTheme(window.get(), theme::TesraColors::light());
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(app::makeSettingsSurface(
            {.repo = repo.get(), .clock = &time, .timers = &time, .os = HostOs::Linux, .openUrl = [](const QUrl&) {
                 return true;
             }}));
        // The buttons the test presses are in this section.
        window->findChild<SettingsView*>()->selectSection(SettingsView::vault);
        window->show();
        // The test compares windowHandle() with each chooser's transient parent, so the native
        // window has to exist first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The surface inside the window points at the repository, so it must go while that is still
    // there.
    void TearDown() override { window.reset(); }

    // Searches the application's top-level widgets because the settings give no access to their
    // dialogs. Hidden ones are passed over, so a chooser that was closed but not yet deleted does
    // not count.
    static QFileDialog* openChooser() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* chooser = qobject_cast<QFileDialog*>(widget); chooser && chooser->isVisible()) return chooser;
        }
        return nullptr;
    }
};

TEST_F(SettingsChoosers, EveryChooserIsTheSettingsWindowsOwnAndAboveIt) {
    for (const char* button : {"exportPick", "restorePick", "importPick", "backupSwitch"}) {
        SCOPED_TRACE(button);
        // The chooser is looked at from the event loop it runs under, whether or not it runs one of its own.
        struct Seen {
            // Values are copied out because the chooser may be gone by the time they are compared.
            // The two pointers are only compared, never followed.
            QWidget* parent = nullptr;
            QWindow* transientParent = nullptr;
            bool onTop = false;
            bool modal = false;
        };
        std::optional<Seen> seen;
        // Declared after seen, so the timer is destroyed before the variable its callback writes
        // to.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFileDialog* chooser = openChooser();
            // Only the first sighting counts; later ticks must not overwrite it.
            if (!chooser || seen) return;
            seen =
                Seen{.parent = chooser->parentWidget(),
                     .transientParent = chooser->windowHandle() ? chooser->windowHandle()->transientParent() : nullptr,
                     .onTop = chooser->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                     .modal = chooser->isModal() || chooser->windowModality() != Qt::NonModal};
            // Closes the dialog from inside the callback. If the chooser runs its own event loop,
            // the mouseClick that opened it cannot return until this happens.
            chooser->reject();
        });
        // Has to start before the click, which may block until the chooser closes.
        poll.start(10);
        if (QLatin1String(button) == QLatin1String("backupSwitch")) {
            // The backup folder's chooser is in the set-up panel the switch opens.
            QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("backupSwitch")), Qt::LeftButton);
            // The second click must wait until the panel shows its button.
            QTRY_VERIFY(window->findChild<QWidget*>(QStringLiteral("setupFolderChange"))->isVisible());
            QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("setupFolderChange")), Qt::LeftButton);
        } else {
            QTest::mouseClick(window->findChild<QWidget*>(QString::fromLatin1(button)), Qt::LeftButton);
        }
        // Already set if the click blocked; otherwise this wait runs the event loop until the
        // timer finds the chooser.
        QTRY_VERIFY(seen.has_value());
        // Without this, the next round could take the old chooser for its own.
        QTRY_VERIFY(openChooser() == nullptr);
        EXPECT_EQ(seen->parent, window.get());
        EXPECT_EQ(seen->transientParent, window->windowHandle());
        EXPECT_TRUE(seen->onTop);
        EXPECT_TRUE(seen->modal);
    }
}

} // namespace
} // namespace tesra::test
