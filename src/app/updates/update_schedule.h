#pragma once

#include "app/updates/update_check.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace tesra
namespace tesra::platform {
class DesktopNotifier;
}

namespace tesra::app {

class SelfUpdate;

struct UpdateScheduleDeps {
    UpdateCheck& check;
    SelfUpdate& installer;
    platform::DesktopNotifier& notifier;
    const Clock& clock;
    TimerSource& timers;
    // The running version the manifest is compared with; empty when it cannot be told.
    std::function<QString()> runningVersion;
    // Opens an address in the browser; false when it could not.
    std::function<bool(const QUrl& url)> openUrl;
    // The status menu's update items: the version offered for install (none: only the check item) and the line
    // saying when the last check ran.
    std::function<void(std::optional<QString> version, QString note)> showOffer;
};

// Checks for a newer release once a day without being asked, announces each new version once a run with a
// notice that installs it when clicked, and runs the status menu's check and install items. Installing is
// single-flight: a second request while one runs is dropped.
class UpdateSchedule final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFirstCheck{120};
    static constexpr std::chrono::seconds kEvery{86'400};

    explicit UpdateSchedule(UpdateScheduleDeps deps, QObject* parent = nullptr);
    ~UpdateSchedule() override;

    // The first check 120 s from now, then one a day; stopped when this goes.
    void start();
    // The scheduled check: announces an available version it has not announced yet.
    QCoro::Task<void> tick();
    // The user's check: always says what it found.
    QCoro::Task<void> checkForUpdates();
    // Installs the update; when it cannot, the browser opens its download.
    QCoro::Task<void> runSelfUpdate(UpdateInfo update);
    // Installs the update the status menu offers, when there is one.
    void installOffered();

    void recordUpdateResult(const UpdateResult& result);
    [[nodiscard]] static QString updateBody(const UpdateInfo& update, bool installsItself);
    void openDownloadPage(const UpdateInfo& update);

    [[nodiscard]] const std::optional<UpdateInfo>& availableUpdate() const { return m_availableUpdate; }
    [[nodiscard]] const QString& updateNote() const { return m_updateNote; }
    [[nodiscard]] bool selfUpdating() const { return m_selfUpdating; }

private:
    QCoro::Task<UpdateResult> check();
    void notifyInstallable(const QString& title, const UpdateInfo& update);
    void launch(QCoro::Task<void> task, const QString& context);

    UpdateScheduleDeps m_deps;
    std::unique_ptr<TimerHandle> m_firstTick;
    std::unique_ptr<TimerHandle> m_updateTimer;
    bool m_selfUpdating = false;
    QSet<QString> m_notifiedVersions;
    std::optional<UpdateInfo> m_availableUpdate;
    QString m_updateNote;
};

} // namespace tesra::app
