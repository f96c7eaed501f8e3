// The application on a real X11 desktop (Xvfb with openbox), with the Linux host, beside another client.
#include "app/entry/real_app.h"
#include "app/links/data_folder_claim.h"
#include "app/links/instance_channel.h"
#include "app/shell/real_app_state.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_status_item.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/channel_registry.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_notifier.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/paths/data_dir.h"
#include "theme/platform_brightness.h"
#include "ui/popup/popup_view.h"

#include "data/repo/capture/capture_pipeline.h"
#include "platform/linux/peer_window.h"
#include "platform/linux/x11_peers.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QCursor>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

// A data folder that already holds an item, so the application starts hidden with the picker as its surface.
void seed(const QString& dataDir) {
    platform::FakeHost host;
    host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
    ManualTime time;
    const auto repo = DeskRepoBuilder(dataDir, host, time).machine(QStringLiteral("desk")).load();
    // The tour is over: it would cover the picker while the tests type.
    await(repo->markCoachMarksSeen());
    repo->capture().captureText(QStringLiteral("copied before"));
}

bool xdotoolClick(const QStringList& windowSearch, int x, int y) {
    return xdotool(QStringList{QStringLiteral("search"), QStringLiteral("--sync")} + windowSearch +
                   QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                               QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

class ShellOnX11 : public testing::Test {
protected:
    TempDir dir;
    QString dataDir = dir.file(QStringLiteral("data"));
    platform::ChannelRegistry channels;
    std::unique_ptr<platform::linux_host::LinuxHost> host;
    std::unique_ptr<platform::linux_host::X11Pasteboard> pasteboard;
    app::QtDisplayGeometry displays;
    app::FakeStatusItem tray;
    platform::FakeNotifier notifier;
    theme::FakeBrightness brightness;
    std::unique_ptr<app::RealApp> realApp;
    app::InstanceChannel instances;
    // Held as the program holds it, so that a second start finds the folder taken.
    std::optional<platform::DataFolderLock> folderLock;
    QList<int> exits;

    void SetUp() override {
        qputenv("TESRA_DATA_DIR", dataDir.toLocal8Bit());
        QDir().mkpath(dataDir);
        seed(dataDir);
        host = std::make_unique<platform::linux_host::LinuxHost>(
            channels, platform::linux_host::LinuxHostOptions{.autostartFolder = dir.file(QStringLiteral("autostart"))});
        pasteboard = std::make_unique<platform::linux_host::X11Pasteboard>(host->clipboard());
        realApp = std::make_unique<app::RealApp>(
            app::LaunchOptions{},
            app::DesktopPlatform{.host = channels,
                                 .notifier = notifier,
                                 .displays = displays,
                                 .tray = tray,
                                 .brightness = brightness,
                                 .adoptWindow = [this](QWidget* window) { host->setWindow(window); },
                                 .openUrl = [](const QUrl&) { return false; },
                                 .exit = [this](int status) { exits.append(status); },
                                 .pasteboard = pasteboard.get(),
                                 .hotkeys = &host->hotkeys()});
        app::DataFolderClaim claim = app::DataFolderClaim::make(
            dataDir, app::InstanceChannel::socketPathFor(dataDir, app::InstanceChannel::runtimeDir()), {}, instances);
        ASSERT_EQ(claim.outcome, app::DataFolderClaim::Outcome::run);
        folderLock = std::move(claim.lock);
        ASSERT_TRUE(folderLock);
        QObject::connect(&instances, &app::InstanceChannel::received,
                         [this](const QStringList& arguments) { realApp->takeArguments(arguments); });
        await(realApp->run());
        ASSERT_NE(realApp->state(), nullptr);
    }

    void TearDown() override {
        realApp.reset();
        pasteboard.reset();
        host.reset();
        qunsetenv("TESRA_DATA_DIR");
    }

    app::RealAppState& state() { return *realApp->state(); }
    app::ShellWindow& window() { return realApp->window(); }

    bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, test::kX11WaitMs); }

    void summon() {
        await(state().show(platform::Summon::historyHotkey));
        ASSERT_TRUE(waitUntil([&] { return window().isVisible() && window().isActiveWindow(); }));
        // Past the grace in which a blur still belongs to the show.
        QTest::qWait(int(app::RealAppState::kBlurGraceMs) + 50);
    }
};

TEST_F(ShellOnX11, OpensByThePointerTakesTheKeysAndGivesTheFocusBack) {
    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ASSERT_FALSE(state().visible());

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("150")}));
    ASSERT_TRUE(waitUntil([] { return QCursor::pos() == QPoint(600, 150); }));
    summon();
    EXPECT_EQ(window().geometry(), QRect(612, 162, 440, 540));

    // Keys typed now reach the picker's search box, not the peer.
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("abc")}));
    EXPECT_TRUE(waitUntil([&] { return state().popupView()->searchBox()->text() == QStringLiteral("abc"); }));

    // Escape hides the picker and the peer has the keys again.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return !window().isVisible(); }));
    EXPECT_FALSE(state().visible());
    ASSERT_TRUE(peer.waitUntilFocusedAgain()) << peer.transcript().toStdString();
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("xy")}));
    EXPECT_TRUE(peer.waitForText(QStringLiteral("xy")));
}

TEST_F(ShellOnX11, TextCopiedInAnotherClientIsCaptured) {
    const QString copied = QStringLiteral("copied in another client ✓");
    test::xclipOffer(QStringLiteral("UTF8_STRING"), copied.toUtf8());
    EXPECT_TRUE(waitUntil([&] {
        const auto newest = realApp->repo()->nthMostRecent(1);
        return newest && newest->content == copied;
    }));
}

// The main road: copy in another client, summon the history with its hotkey, find the copy by typing, and Enter
// pastes it back where the user came from.
TEST_F(ShellOnX11, HotkeyTypeEnterPastesACopyBackIntoTheClientItCameFrom) {
    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    const auto newestIs = [&](const QString& text) {
        return waitUntil([&] {
            const auto newest = realApp->repo()->nthMostRecent(1);
            return newest && newest->content == text;
        });
    };
    const auto copyInPeer = [&](const QString& text) {
        // Typing replaces the field's selection; Ctrl+A then Ctrl+C copies the whole field.
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}));
        ASSERT_TRUE(peer.waitForText(text));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        ASSERT_TRUE(newestIs(text)) << text.toStdString() << " newest: "
                                    << realApp->repo()->nthMostRecent(1)->content.value_or(QString()).toStdString();
    };
    const QString wanted = QStringLiteral("zebra crossing 42");
    copyInPeer(wanted);
    copyInPeer(QStringLiteral("a later copy"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    ASSERT_TRUE(peer.waitForText(QString()));

    ASSERT_FALSE(state().visible());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+q")}));
    ASSERT_TRUE(waitUntil([&] { return window().isVisible() && window().isActiveWindow(); }));
    ui::PopupView& picker = *state().popupView();
    EXPECT_TRUE(picker.searchBox()->hasFocus());

    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("zebra")}));
    ASSERT_TRUE(waitUntil([&] {
        return picker.searchText() == QStringLiteral("zebra") && picker.results().size() == 1 &&
               picker.results().first().content == wanted;
    })) << picker.searchText().toStdString()
        << " rows " << picker.results().size();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return !state().visible() && !window().isVisible(); }));
    EXPECT_TRUE(peer.waitForText(wanted));
}

TEST_F(ShellOnX11, AClickIntoAnotherClientHidesThePicker) {
    PeerWindow peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("150")}));
    summon();
    ASSERT_TRUE(xdotoolClick({QStringLiteral("--name"), QStringLiteral("^tesra peer$")}, 20, 20));
    EXPECT_TRUE(waitUntil([&] { return !state().visible() && !window().isVisible(); }));
    ASSERT_TRUE(peer.waitUntilFocusedAgain()) << peer.transcript().toStdString();
    ASSERT_TRUE(
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("q")}));
    EXPECT_TRUE(peer.waitForText(QStringLiteral("q")));
}

TEST_F(ShellOnX11, ASecondStartShowsTheWindowAndEnds) {
    ASSERT_FALSE(state().visible());
    QProcess second;
    second.start(QStringLiteral(TESRA_PROGRAM), {});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return state().visible() && window().isVisible(); }));
}

// Every other way of naming the folder, and every start that cannot hand over, still ends: one program per data
// folder whatever the second start is given.
TEST_F(ShellOnX11, ASecondStartThroughALinkedFolderOrWithAnOversizedLinkNeverRunsBesideTheFirst) {
    const QString link = dir.file(QStringLiteral("linked-data"));
    ASSERT_TRUE(QFile::link(dataDir, link));
    {
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESRA_DATA_DIR"), link);
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TESRA_PROGRAM), {});
        ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitUntil([&] { return state().visible(); }));
    }
    {
        // Longer than a hand-over may be: refused, and the running one is left alone.
        QProcess second;
        second.start(QStringLiteral(TESRA_PROGRAM),
                     {QStringLiteral("tesra://open/") + QString(app::InstanceChannel::kMaxRequestBytes, u'x')});
        const bool ended = second.waitForFinished(2 * test::kX11WaitMs);
        if (!ended) second.kill();
        ASSERT_TRUE(ended) << "the oversized link started a second program";
        EXPECT_EQ(second.exitCode(), 2);
        EXPECT_TRUE(second.readAllStandardError().contains("did not open the link"));
    }
}

// The hand-over socket lies in the runtime folder; a second start given another one cannot reach the first, and
// ends rather than run a second program on the same store. Its refusal is one error line in the folder's log.
TEST_F(ShellOnX11, ASecondStartWithAnotherRuntimeFolderEndsWithoutRunningBesideTheFirst) {
    test::TempDir otherRuntime;
    QFile::setPermissions(otherRuntime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(TESRA_PROGRAM), {});
    // It asks for a few seconds before it gives up on reaching the first.
    const bool ended = second.waitForFinished(2 * test::kX11WaitMs);
    if (!ended) second.kill();
    ASSERT_TRUE(ended) << "the second start runs beside the first";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("cannot be reached")) << "no reason given";
    EXPECT_EQ(realApp->repo()->nthMostRecent(1)->content, QStringLiteral("copied before"));

    const QStringList log = QString::fromUtf8(test::readFile(dataDir + QStringLiteral("/logs/tesra.log"))).split(u'\n');
    const qsizetype refusal = log.indexOf(QRegularExpression(
        QStringLiteral(R"(^\[.*\] \[error\] \[startup\] Tesra is already running.*cannot be reached.*)")));
    ASSERT_GE(refusal, 0) << log.join(u'\n').toStdString();
    // One line: no stack trace follows it.
    EXPECT_TRUE(log.value(refusal + 1).isEmpty() || log.value(refusal + 1).startsWith(u'['))
        << log.join(u'\n').toStdString();
}

TEST_F(ShellOnX11, ASecondStartWhileTheFirstIsTooBusyToAnswerEndsAndTheFirstShowsItsWindowLater) {
    ASSERT_FALSE(state().visible());
    QProcess second;
    second.start(QStringLiteral(TESRA_PROGRAM), {});
    // This process's event loop does not run while it waits here: the first program is busy for the whole of the
    // second one's hand-over.
    const bool ended = second.waitForFinished(2 * test::kX11WaitMs);
    if (!ended) second.kill();
    ASSERT_TRUE(ended) << "the second start went on as a second program";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // What the second start asked for reaches the first once it is free again.
    EXPECT_TRUE(waitUntil([&] { return state().visible() && window().isVisible(); }));
}

} // namespace
} // namespace tesra::test
