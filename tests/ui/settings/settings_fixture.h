/*
 * Builds a settings window over a real repository whose host, time and key store are fakes, and
 * gives the tests the means to drive it. SetUp() loads the repository, a test then adjusts the
 * members that hold the fakes' answers, and open() creates the window around them. The window's
 * requests come back through the callbacks of services(), which record what was asked and answer
 * from those members. Tests find widgets by object name and let events run before they look at
 * results.
 */
#pragma once

#include "data/repo/local_desk_repo.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_view.h"

#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/temp_dir.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui::settings {

// A settings window over a loaded desktop repository in a scratch folder, with every outside service a fake
// that records what it was asked.
class SettingsFixture : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the window goes before the repository, and the
    // repository before the folder, host, time and keys it was built on. Keep this order when
    // adding members.
    test::TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    crypto::InMemoryKeyStore keys;
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it is valid only from open() until the window is reset or replaced.
    SettingsView* view = nullptr;

    // The desktop whose rules and words the window follows.
    platform::HostOs os = platform::HostOs::Linux;
    // What the fakes saw and will answer.
    bool trusted = true;
    // One entry per question, telling whether it was allowed to prompt.
    QList<bool> accessPrompts;
    int accessSettingsOpened = 0;
    // Raised by the window's own request to release the hotkeys; the next counter is raised by the
    // repository's callback instead.
    int unregistered = 0;
    int reregistered = 0;
    QList<platform::RunningApp> running;
    QStringList copied;
    QList<QUrl> opened;
    QStringList revealed;
    QList<QWidget*> pages;
    // An empty optional stands for a version that could not be read.
    std::optional<QString> version = QStringLiteral("1.2.3");
    std::optional<QString> computerName;
    std::optional<QString> pickedFolder;
    std::optional<QString> pickedFile;
    QList<ConfirmRequest> asked;
    bool confirmAnswer = true;
    UpdateCheck updateAnswer;

    // Dialogs shown and not yet closed; the fixture deletes those left over.
    QList<QWidget*> dialogs;

    // What a fixture changes in the repository's parts before it is built.
    virtual void adjust(repo::LocalDeskRepoDeps& /*deps*/) {}

    // The order matters: the login item answers must be in place before the repository loads, and
    // adjust() must run before load() uses the parts. The callback is set last, so reregistered
    // counts nothing that happens during loading.
    void SetUp() override {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("set"), true);
        test::DeskRepoBuilder builder(dir.path(), host, time);
        builder.machine(QStringLiteral("workstation"), QStringLiteral("1.2.3")).keys(keys);
        adjust(builder.deps);
        repo = builder.load();
        repo->onHotkeysChanged = [this] { ++reregistered; };
    }

    void TearDown() override {
        // A shortcut row still recording asks for registration as it goes away, so the window is
        // destroyed while the repository and the counters still exist.
        window.reset();
        qDeleteAll(dialogs);
    }

    // The callbacks read the fixture's members when they are called, so a test can change an
    // answer while the window is open. The platform is the exception: it is copied here. Clock and
    // timers are the same manual time, so one advance() moves both.
    SettingsServices services() {
        return {
            .clock = &time,
            .timers = &time,
            .os = os,
            .help = {.urlFor = [](const QString& key) { return QStringLiteral("https://help.example/") + key; },
                     .launch =
                         [this](const QUrl& url) {
                             // Help links and ordinary links are recorded in the same list, in the
                             // order they were opened.
                             opened << url;
                             return true;
                         }},
            .openUrl =
                [this](const QUrl& url) {
                    opened << url;
                    return true;
                },
            .reveal = [this](const QString& path) { revealed << path; },
            .copyText = [this](QString text) -> QCoro::Task<void> {
                copied << text;
                co_return;
            },
            .pickFolder = [this]() -> QCoro::Task<std::optional<QString>> {
                // The answer is copied when the call runs, so a later change to the member affects
                // only later calls. Nothing is awaited in these fakes, so none of them can hang a
                // test.
                std::optional<QString> answer = pickedFolder;
                co_return answer;
            },
            .pickBackupFile = [this]() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> answer = pickedFile;
                co_return answer;
            },
            .documentsFolder = [] { return std::optional<QString>(QStringLiteral("/home/ada/Documents")); },
            .accessibilityTrusted = [this](bool prompt) -> QCoro::Task<bool> {
                accessPrompts << prompt;
                const bool answer = trusted;
                co_return answer;
            },
            .openAccessibilitySettings = [this]() -> QCoro::Task<void> {
                ++accessSettingsOpened;
                co_return;
            },
            .runningApps = [this]() -> QCoro::Task<QList<platform::RunningApp>> {
                QList<platform::RunningApp> answer = running;
                co_return answer;
            },
            .unregisterAllHotkeys = [this] { ++unregistered; },
            .readVersion = [this]() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> answer = version;
                co_return answer;
            },
            .checkForUpdate = [this](QString) -> QCoro::Task<UpdateCheck> {
                // The version passed in is ignored; the answer depends on the test alone.
                UpdateCheck answer = updateAnswer;
                co_return answer;
            },
            .osVersion = [] { return QStringLiteral("  Debian GNU/Linux 12  "); },
            .computerName = [this] { return computerName; },
            .hostName = [] { return QStringLiteral("workstation"); },
            .confirm = [this](ConfirmRequest request) -> QCoro::Task<bool> {
                asked << request;
                const bool answer = confirmAnswer;
                co_return answer;
            },
            .pushPage = [this](QWidget* page) { pages << page; },
            .showDialog = [this](QWidget* dialog) { dialogs << dialog; },
            .closeDialog =
                [this](QWidget* dialog) {
                    // Taken off the list first, or TearDown() would delete the dialog a second
                    // time. deleteLater() lets a dialog be closed from within one of its own
                    // handlers.
                    dialogs.removeOne(dialog);
                    dialog->deleteLater();
                },
        };
    }

    // Opens the window on a section (or on the start section the inputs choose).
    void open(SettingsInputs inputs = {}, std::optional<int> section = std::nullopt) {
        // The sources come from the current repository, so callers leave them out of their inputs.
        inputs.sources.emplace(SettingsSources::of(*repo));
        window = std::make_unique<QWidget>();
        // The theme is created before the view, and the window owns both.
        new theme::TesraTheme(window.get(), theme::TesraColors::light());
        view = new SettingsView(std::move(inputs), services(), window.get());
        window->resize(view->size());
        window->show();
        // Without a section the view stays on the one it chose from the inputs.
        if (section) view->selectSection(*section);
        settle();
    }

    template <typename Pane>
    Pane* pane(int section) {
        // Gives null when the section's pane is of another class.
        return qobject_cast<Pane*>(view->pane(section));
    }

    template <typename W = QWidget>
    W* find(const QString& name) const {
        // Searches the whole view, hidden panes included, but no separate dialogs. A name that
        // does not exist gives null, so a misspelt one fails at its first use.
        return view->findChild<W*>(name);
    }

    static void settle() {
        // Handling one event can post another, such as a layout after a text change, so a single
        // pass may not be enough. processEvents() does not wait for work still to come; for that
        // the tests use QTRY_VERIFY or QTRY_COMPARE.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // A key-down as X11 delivers it: the X key code (evdev + 8) with the Qt key and modifiers.
    static void press(QWidget* target, int key, quint32 x11Code, Qt::KeyboardModifiers mods = {}) {
        // The X code goes in as the native scan code. The event is delivered directly and at once,
        // so the target needs no focus and has handled it when this returns.
        QKeyEvent event(QEvent::KeyPress, key, mods, x11Code, 0, 0);
        QCoreApplication::sendEvent(target, &event);
    }
};

} // namespace tesra::ui::settings
