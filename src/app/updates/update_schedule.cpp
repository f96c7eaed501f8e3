/*
 * Runs the release check from two timers and from the user's request, and turns its result into
 * notices and a menu note. Both ways go through check() and then recordUpdateResult(), which keeps
 * the offered update that installOffered() reads later. A click on an update notice or on the
 * menu's install item leads to runSelfUpdate(), which hands over to the installer and falls back
 * to the download page. Methods that touch members after a co_await first test a QPointer to this
 * object, because it can be destroyed while they are suspended.
 */
#include "app/updates/update_schedule.h"

#include "app/updates/self_update.h"
#include "platform/log/error_guard.h"
#include "platform/system/desktop_notification.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QDateTime>
#include <QPointer>

namespace tesra::app {

UpdateSchedule::UpdateSchedule(UpdateScheduleDeps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

UpdateSchedule::~UpdateSchedule() = default;

void UpdateSchedule::launch(QCoro::Task<void> task, const QString& context) {
    (void)platform::guarded(std::move(task), context);
}

void UpdateSchedule::start() {
    // Both timers are armed now, so the daily one counts from start() and not from the first
    // check: ticks fall at 120 s, 86,400 s, 172,800 s. The callbacks capture this, so the handles
    // are kept as members that go with the object.
    m_firstTick = m_deps.timers.singleShot(kFirstCheck, [this] { launch(tick(), QStringLiteral("update check")); });
    m_updateTimer = m_deps.timers.repeating(kEvery, [this] { launch(tick(), QStringLiteral("update check")); });
}

QCoro::Task<UpdateResult> UpdateSchedule::check() {
    const QString running = m_deps.runningVersion ? m_deps.runningVersion() : QString();
    co_return co_await m_deps.check.checkForUpdate(running);
}

QCoro::Task<void> UpdateSchedule::tick() {
    // While an install runs the scheduled check is skipped, so it neither announces a version nor
    // replaces the recorded offer.
    if (m_selfUpdating) co_return;
    QPointer<UpdateSchedule> alive(this);
    const UpdateResult result = co_await check();
    if (!alive) co_return;
    // Recorded before the already-announced test, so the menu's time moves on even when no notice
    // follows.
    recordUpdateResult(result);
    if (result.outcome != UpdateOutcome::available || !result.info) co_return;
    if (m_notifiedVersions.contains(result.info->version)) co_return;
    // The set lives in memory only: a version found on three days gives one notice in this run,
    // and another after a restart.
    m_notifiedVersions.insert(result.info->version);
    notifyInstallable(QStringLiteral("Tesra %1 is available").arg(result.info->version), *result.info);
}

// Neither reads nor fills m_notifiedVersions, so asking twice shows the notice twice, and a later
// tick() may still announce the same version.
QCoro::Task<void> UpdateSchedule::checkForUpdates() {
    QPointer<UpdateSchedule> alive(this);
    const UpdateResult result = co_await check();
    if (!alive) co_return;
    recordUpdateResult(result);
    switch (result.outcome) {
    case UpdateOutcome::available:
        if (result.info)
            notifyInstallable(QStringLiteral("Update available: %1").arg(result.info->version), *result.info);
        break;
    case UpdateOutcome::upToDate:
        m_deps.notifier.show(
            {.title = QStringLiteral("Tesra is up to date"), .body = QStringLiteral("You're on the latest version.")});
        break;
    case UpdateOutcome::failed:
        m_deps.notifier.show({.title = QStringLiteral("Tesra couldn't check for updates"),
                              .body = result.message.value_or(QStringLiteral("The check did not complete."))});
        break;
    }
}

void UpdateSchedule::notifyInstallable(const QString& title, const UpdateInfo& update) {
    // The click may come long after this call has returned, so the callback holds a guarded
    // pointer and its own copy of the update.
    QPointer<UpdateSchedule> alive(this);
    m_deps.notifier.show(platform::actionableNotification(
        title, updateBody(update, m_deps.installer.installsItself(update)), [alive, update] {
            if (alive) alive->launch(alive->runSelfUpdate(update), QStringLiteral("self-update"));
        }));
}

void UpdateSchedule::installOffered() {
    // The offer is copied into the coroutine's parameter, so a check that replaces
    // m_availableUpdate does not change an install already running.
    if (m_availableUpdate) launch(runSelfUpdate(*m_availableUpdate), QStringLiteral("self-update"));
}

QCoro::Task<void> UpdateSchedule::runSelfUpdate(UpdateInfo update) {
    // No suspension lies between this test and setting the flag, so two requests cannot both pass.
    // The flag is cleared only on the fallback path, since after a successful install the process
    // ends.
    if (m_selfUpdating) co_return;
    m_selfUpdating = true;
    QPointer<UpdateSchedule> alive(this);
    // Lives in the coroutine frame and is captured by reference, so the callback may only run
    // while the install is awaited. It limits the progress calls to one notice.
    bool told = false;
    // Named and typed: GCC 12 mishandles a lambda converted inside a co_await.
    const SelfUpdate::Progress progress = [this, alive, &told, version = update.version](const QString&) {
        if (told || !alive) return;
        told = true;
        m_deps.notifier.show({.title = QStringLiteral("Updating Tesra to %1").arg(version),
                              .body = QStringLiteral("Downloading now. Tesra will restart by itself.")});
    };
    // The handlers below only note what happened. This object may have gone during the install, so
    // members wait for the test after them.
    bool unsupported = false;
    try {
        co_await m_deps.installer.installUpdate(update, progress);
        // The process is ending.
        co_return;
    } catch (const SelfUpdateUnsupported&) {
        unsupported = true;
    } catch (const std::exception& failure) {
        qWarning().noquote() << "self-update failed:" << failure.what();
    }
    if (!alive) co_return;
    m_selfUpdating = false;
    if (unsupported) {
        m_deps.notifier.show({.title = QStringLiteral("Tesra %1 is ready").arg(update.version),
                              .body = QStringLiteral("Opening the download page in your browser.")});
    } else {
        m_deps.notifier.show({.title = QStringLiteral("Update could not install itself"),
                              .body = QStringLiteral("Opening the download page instead.")});
    }
    openDownloadPage(update);
}

void UpdateSchedule::recordUpdateResult(const UpdateResult& result) {
    const QString time = QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMs()).toString(QStringLiteral("HH:mm"));
    QString note;
    switch (result.outcome) {
    case UpdateOutcome::failed:
        note = QStringLiteral("Update check failed at ") + time;
        break;
    case UpdateOutcome::upToDate:
        note = QStringLiteral("Up to date, checked ") + time;
        break;
    case UpdateOutcome::available:
        note = QStringLiteral("Checked ") + time;
        break;
    }
    // The whole UpdateInfo is compared, so changed notes under the same version still reach the
    // menu. The note is precise to the minute: two equal checks at 09:15 call showOffer once.
    if (result.info == m_availableUpdate && note == m_updateNote) return;
    m_availableUpdate = result.info;
    m_updateNote = note;
    if (m_deps.showOffer)
        m_deps.showOffer(m_availableUpdate ? std::optional(m_availableUpdate->version) : std::nullopt, m_updateNote);
}

QString UpdateSchedule::updateBody(const UpdateInfo& update, bool installsItself) {
    // Only an update that installs itself restarts Tesra; any other opens its download page, so say that.
    const QString click = installsItself ? QStringLiteral("Click to update. Tesra restarts by itself in a few seconds.")
                                         : QStringLiteral("Click to open the download page in your browser.");
    // Only the first line with text is used: notes of "\n  Faster start\nFixes" give "Faster
    // start" above the click sentence. Empty notes leave the click sentence alone.
    for (const QString& line : update.notes.split(u'\n')) {
        if (!line.trimmed().isEmpty()) return line.trimmed() + u'\n' + click;
    }
    return click;
}

void UpdateSchedule::openDownloadPage(const UpdateInfo& update) {
    // Only a web address goes to the browser: the manifest must not open local files or other handlers.
    const QUrl url(update.url);
    if (!isWebAddress(url) || !m_deps.openUrl) return;
    (void)m_deps.openUrl(url);
}

} // namespace tesra::app
