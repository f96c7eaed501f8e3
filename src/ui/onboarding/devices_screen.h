#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/devices/device_directory.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tesra {
class Clock;
}

namespace tesra::account {
class DeviceIdSource;
}

namespace tesra::ui {

class MessageLine;
class Navigator;

// Makes the device list's client for the account this desktop is bound to; failures pass through.
using DirectoryMaker = std::function<QCoro::Task<std::unique_ptr<account::DeviceDirectory>>()>;

// The client on `serverBase`: the server this desktop is bound to (the hosted account API, or a self-hosted
// server), never another, so a self-hosted bearer token never leaves for the hosted service. The device id is
// read when the client is made. `api` and `ids` must outlive what it makes.
[[nodiscard]] DirectoryMaker directoryOn(sync::ApiClient& api, QString serverBase, account::TokenSource tokens,
                                         account::DeviceIdSource& ids, std::optional<QString> appVersion);

// Lists the account's devices, marks this one and those that run an older version, renames a device, removes
// another one and adds a new one. Its first load registers this device, so it is listed too.
class DevicesScreen final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        DirectoryMaker directory;
        QString hostName;                                                // this device's label when it registers
        std::optional<crypto::SecretBytes> masterKey;                    // without it there is no "Add a device"
        std::function<QCoro::Task<void>(QString name)> setDeviceName;    // after this device was renamed
        std::function<QCoro::Task<std::optional<QString>>()> appVersion; // this application's version
        // Opens the add-device screen; it calls `closed` when it has gone.
        std::function<void(std::function<void()> closed)> addDevice;
        QString downloadPage; // named by the "outdated" tooltip
        const Clock* clock = nullptr;
        Navigator* navigator = nullptr; // the rename and remove dialogs
        std::function<void()> onClose;
    };

    // "seen just now" below this age.
    static constexpr qint64 kJustNowSecs = 90;

    explicit DevicesScreen(Options options, QWidget* parent = nullptr);
    ~DevicesScreen() override;

    void close();
    QCoro::Task<void> load();
    // "This device · macos · seen 5m · v1.4.0"
    [[nodiscard]] static QString deviceMeta(const account::DeviceEntry& entry, const std::optional<QString>& appVersion,
                                            qint64 nowSecs);
    // Whether the entry runs a version older than this application's.
    [[nodiscard]] static bool outdated(const account::DeviceEntry& entry, const std::optional<QString>& appVersion);

private:
    QCoro::Task<void> readVersion();
    QCoro::Task<void> rename(account::DeviceEntry entry);
    QCoro::Task<void> remove(account::DeviceEntry entry);
    void openAddDevice();
    void rebuild();

    Options m_options;
    bool m_open = true;
    // Shared with the requests in flight, which may outlive the screen.
    std::shared_ptr<account::DeviceDirectory> m_directory;
    std::optional<QList<account::DeviceEntry>> m_devices;
    std::optional<QString> m_loadError;
    std::optional<QString> m_actionError;
    std::optional<QString> m_appVersion;
    QWidget* m_body;
    QVBoxLayout* m_rows;
};

} // namespace tesra::ui
