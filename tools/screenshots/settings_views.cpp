// The settings window over a desktop repository in a scratch folder, every outside service a fake.
#include "settings_views.h"

#include "shot_support.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "theme/tesra_theme.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "ui/settings/backup_row.h"
#include "ui/settings/capture_pane.h"
#include "ui/settings/licenses_page.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/storage_pane.h"
#include "ui/settings/transfer_rows.h"
#include "widgets/ghost_button.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>

namespace tesra::screenshots {

namespace {

using theme::TesraColors;
using namespace ui::settings;

// One picture of the settings window. The section is selected before arrange runs, so arrange can
// look up widgets of that pane. With keyring left empty, the desk's key store is not told to fail.
struct Shot {
    QString name;
    int section = 0;
    std::function<void(SettingsView&, repo::LocalDeskRepo&)> arrange;
    // The keyring fails for this cause.
    std::optional<crypto::KeychainError::Cause> keyring;
};

// Makes a fresh scratch desk for each picture, which is why a shot may clear the history or break
// the keyring without touching the others. The desk is declared before the window, so it outlives
// the view that reads from its repository and clock.
bool render(const QDir& out, const TesraColors& colors, const Shot& shot) {
    ScratchDesk desk;
    // Set before the repository loads, so the key store already fails whenever something first
    // turns to it.
    if (shot.keyring) {
        desk.keys.failing = true;
        desk.keys.failure = crypto::KeychainError("keychain write failed", *shot.keyring);
    }
    desk.host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
    // Runs the load to its end here; the settings and captures below are written to a loaded
    // repository.
    await(desk.repo.load());
    desk.repo.settings().setFailedHotkeys({QStringLiteral("quickPaste3")});
    // This app is also in the list of running apps below, while the next one is not, so the
    // capture pane has a blocked app of either kind.
    desk.repo.settings().addCaptureBlock(QStringLiteral("keepassxc"));
    desk.repo.settings().addCaptureBlock(QStringLiteral("1password"));
    for (const char* text : {"Quarterly numbers are in the shared folder", "https://tesra.app/help/search"})
        desk.repo.capture().captureText(QString::fromUtf8(text));

    QWidget window;
    new theme::TesraTheme(&window, colors);
    // Each service answers with a fixed value, so no picture depends on the machine or waits for a
    // person. The coroutine lambdas capture nothing; captures would live in the closure object and
    // not in the coroutine's frame, so they could be gone when it resumes.
    SettingsServices services{
        .clock = &desk.time,
        .timers = &desk.time,
        .os = platform::HostOs::Linux,
        .help = {.urlFor = [](const QString& key) { return key; }},
        .pickBackupFile = []() -> QCoro::Task<std::optional<QString>> {
            // Hands over a path at once where a file dialog would wait for someone to choose.
            co_return std::optional<QString>(QStringLiteral("/home/ada/Backups/tesra-backup-20260303-0900.tesravault"));
        },
        .documentsFolder = [] { return std::optional<QString>(QStringLiteral("/home/ada/Documents")); },
        .accessibilityTrusted = [](bool) -> QCoro::Task<bool> { co_return false; },
        .runningApps = []() -> QCoro::Task<QList<platform::RunningApp>> {
            co_return QList<platform::RunningApp>{
                {QStringLiteral("firefox"), QStringLiteral("Mozilla Firefox")},
                {QStringLiteral("gimp"), QStringLiteral("GNU Image Manipulation")},
                {QStringLiteral("keepassxc"), QStringLiteral("KeePassXC")},
                {QStringLiteral("thunderbird"), QStringLiteral("Mozilla Thunderbird")},
                {QStringLiteral("tk"), QStringLiteral("Tk")},
                {QStringLiteral("xterm"), QStringLiteral("xterm")}};
        },
        .readVersion = []() -> QCoro::Task<std::optional<QString>> {
            // The same version is given to the licences page in renderLicenses; change both
            // together or the pictures disagree.
            co_return std::optional<QString>(QStringLiteral("1.0.0"));
        },
        .confirm = [](ConfirmRequest) -> QCoro::Task<bool> { co_return true; },
    };
    // No layout holds the view, so the window takes its size from the view in the next line.
    auto* view = new SettingsView({.sources = SettingsSources::of(desk.repo)}, services, &window);
    window.resize(view->size());
    window.show();
    view->selectSection(shot.section);
    // Lets the selected pane be built and laid out first, because the arrange functions use what
    // findChild returns without testing it for null.
    settle();
    if (shot.arrange) shot.arrange(*view, desk.repo);
    settle();
    return save(window, out, shot.name, colors);
}

// Shows the licences page alone, with no settings view or repository behind it. The window takes
// the settings view's width and height, so this picture matches the others in size.
bool renderLicenses(const QDir& out, const TesraColors& colors) {
    QWidget window;
    new theme::TesraTheme(&window, colors);
    window.resize(SettingsView::kWidth, SettingsView::kHeight);
    auto* page = new LicensesPage(QStringLiteral("1.0.0"), &window);
    // Nothing else sizes the page, so this must follow the resize above; window.rect() would
    // otherwise still be the default size.
    page->setGeometry(window.rect());
    window.show();
    settle();
    return save(window, out, QStringLiteral("settings-licenses"), colors);
}

// Runs the loop until `done` holds, for at most `limitMs`.
void waitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    // This limit runs on real time, not on the desk's manual clock, since the work waited for runs
    // in real time too. When it expires the function simply returns, and the picture shows
    // whatever is there by then.
    QDeadlineTimer limit(limitMs);
    // The condition is tested before the limit, so one that already holds costs no wait at all.
    while (!done() && !limit.hasExpired()) {
        // Handles pending events for at most 20 ms and returns early when there are none; the
        // short sleep then keeps the loop from spinning while another thread works.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

// The Vault pane measures the image cache off the event loop; its picture waits for the size.
void waitForCacheSize(SettingsView& view) {
    const auto* storage = view.findChild<StoragePane*>();
    // Without a storage pane the condition holds at once, so the call returns instead of using up
    // the full five seconds.
    waitUntil([storage] { return !storage || storage->cacheBytes(); });
}

namespace {

// The backup set-up opened, its passphrase typed and repeated as `repeat`.
BackupRow* openBackupSetup(SettingsView& view, const QString& passphrase, const QString& repeat) {
    // Works only with the Vault section selected, as the pane looked up in the next line is used
    // unchecked.
    waitForCacheSize(view);
    BackupRow* backups = view.findChild<StoragePane*>()->backups();
    backups->openSetup();
    // The set-up panel gets its events handled before its two fields are filled.
    settle();
    backups->passphrase()->setText(passphrase);
    backups->repeat()->setText(repeat);
    settle();
    return backups;
}

} // namespace

bool renderSettingsViews(const QDir& out, const TesraColors& colors) {
    const QList<Shot> shots = {
        {.name = QStringLiteral("settings-general"), .section = SettingsView::general},
        {.name = QStringLiteral("settings-general-shortcuts"),
         .section = SettingsView::general,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 // Searches in two steps: first the row, then the button inside it. Asking the
                 // whole view for the button's name would return the first match, whichever row it
                 // belongs to.
                 view.findChild<QWidget*>(QStringLiteral("hotkey_mini"))
                     ->findChild<widgets::GhostButton*>(QStringLiteral("hotkeyChange"))
                     ->tap();
                 auto* scroll = view.findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
                 // The scroll bar clamps the value to its range, so a shorter pane would just be
                 // scrolled to its end.
                 scroll->verticalScrollBar()->setValue(330);
             }},
        {.name = QStringLiteral("settings-capture"), .section = SettingsView::capture},
        {.name = QStringLiteral("settings-capture-picker"),
         .section = SettingsView::capture,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 view.findChild<CapturePane*>()->openBlockPicker();
                 // Opening the picker changes the pane's height, and the scroll bar's maximum
                 // follows only after layout. Read without this step, it could still be the old
                 // one.
                 settle();
                 auto* scroll = view.findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             }},
        {.name = QStringLiteral("settings-search-ai"), .section = SettingsView::searchAi},
        {.name = QStringLiteral("settings-about"), .section = SettingsView::about},
        {.name = QStringLiteral("settings-vault"),
         .section = SettingsView::vault,
         .arrange = [](SettingsView& view, repo::LocalDeskRepo&) { waitForCacheSize(view); }},
        {.name = QStringLiteral("settings-sync"), .section = SettingsView::sync},
        {.name = QStringLiteral("settings-vault-panels"),
         .section = SettingsView::vault,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 // The measured size arrives late and may change the pane, so it is awaited before
                 // the panels open and the end of the pane is looked for.
                 waitForCacheSize(view);
                 auto* storage = view.findChild<StoragePane*>();
                 storage->backups()->openSetup();
                 storage->transfers()->pickRestoreFile();
                 settle();
                 auto* scroll = view.findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             }},
        // Backups turned on while no keyring service runs: the set-up says so and what to do.
        {.name = QStringLiteral("settings-vault-no-keyring"),
         .section = SettingsView::vault,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 // Both entries are equal, so the confirmation is not held up by a mismatch and
                 // gets as far as the keyring, which fails with the cause set at the end of this
                 // shot.
                 BackupRow* backups = openBackupSetup(view, QStringLiteral("correct horse battery"),
                                                      QStringLiteral("correct horse battery"));
                 backups->confirmSetup();
                 // The set-up derives its key first, which takes seconds in a sanitized build.
                 waitUntil([backups] { return !backups->setupError().isEmpty(); }, 60'000);
                 auto* scroll = view.findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             },
         .keyring = crypto::KeychainError::Cause::unavailable},
        // The set-up confirmed with its buttons at the window's foot: the failure's sentence above them keeps them
        // in sight.
        {.name = QStringLiteral("settings-vault-backup-failed"),
         .section = SettingsView::vault,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 // The two entries differ in their last digits, 42 against 24, so this set-up
                 // fails with the keyring left working.
                 BackupRow* backups = openBackupSetup(view, QStringLiteral("orbit lantern meadow 42"),
                                                      QStringLiteral("orbit lantern meadow 24"));
                 auto* scroll = view.findChild<QAbstractScrollArea*>(QStringLiteral("paneScroll"));
                 const auto* confirm = view.findChild<QWidget*>(QStringLiteral("setupConfirm"));
                 QScrollBar* bar = scroll->verticalScrollBar();
                 // Puts the button's lower edge exactly at the foot of the viewport. mapTo gives
                 // that edge in viewport coordinates, and what exceeds the viewport's height is
                 // the distance still to scroll. With the bar at 100, the edge at 700 and a
                 // viewport 600 high, the new value is 100 + 700 - 600 = 200, which moves the edge
                 // up to 600. An edge above the foot gives a negative distance and scrolls back.
                 bar->setValue(bar->value() + confirm->mapTo(scroll->viewport(), QPoint(0, confirm->height())).y() -
                               scroll->viewport()->height());
                 // The scrolled position has to be in effect before the failure appears, because
                 // the picture is about what the window does with it then.
                 settle();
                 backups->confirmSetup();
             }},
        // "Clear all history" confirmed: the outcome at the pane's foot, scrolled to.
        {.name = QStringLiteral("settings-vault-cleared"),
         .section = SettingsView::vault,
         .arrange =
             [](SettingsView& view, repo::LocalDeskRepo&) {
                 waitForCacheSize(view);
                 auto* storage = view.findChild<StoragePane*>();
                 storage->confirmClearHistory();
                 // Both halves are needed: not being busy could also hold before the work has
                 // begun, and the text alone could stand there while work goes on.
                 waitUntil([storage] { return !storage->busy() && !storage->status().isEmpty(); });
             }},
    };
    bool ok = true;
    for (const Shot& shot : shots)
        ok = render(out, colors, shot) && ok;
    // Called ahead of ok, so the licences page is drawn even when an earlier picture failed.
    return renderLicenses(out, colors) && ok;
}

} // namespace tesra::screenshots
