#pragma once

#include "data/sync/api/api_request.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tesra::sync {
class ApiClient;
}

namespace tesra::account {

class DeviceIdSource;

// One device of the account, as the device list gives it.
struct DeviceEntry {
    QString deviceId;
    QString label;
    QString platform;
    std::optional<qint64> lastSeenAt; // epoch seconds
    std::optional<QString> appVersion;
    bool thisDevice = false;

    // Throws json::TypeError when "device_id" is missing or any known field has the wrong type.
    [[nodiscard]] static DeviceEntry fromJson(const json::Object& object);
    friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

// A device-list request that the account API refused; what() names the operation and the status.
class DeviceDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The current bearer token; none or an empty text sends no "Authorization" at all.
using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

// The client of the account's device list ("/account/devices"): list, register this device, rename and
// remove. Its requests have no deadline of their own. Creating one sends nothing.
class DeviceDirectory {
public:
    // `api` must outlive this object. `appVersion`: the application's version text, when known.
    DeviceDirectory(sync::ApiClient& api, QString baseUrl, TokenSource tokens, QString deviceId,
                    std::optional<QString> appVersion);

    // The entries in server order; an answer other than 200 is an empty list; a transport failure or a
    // malformed body passes through.
    [[nodiscard]] QCoro::Task<QList<DeviceEntry>> list();
    // As list, but none for an answer other than 200 and for any failure.
    [[nodiscard]] QCoro::Task<std::optional<QList<DeviceEntry>>> listOrNull();
    // Throws DeviceDirectoryError "device register failed (<status>)" unless answered 200.
    [[nodiscard]] QCoro::Task<void> registerDevice(QString label);
    // Throws DeviceDirectoryError "device rename failed (<status>)" unless answered 200.
    [[nodiscard]] QCoro::Task<void> rename(QString deviceId, QString label);
    // Any answer counts as done; a transport failure passes through.
    [[nodiscard]] QCoro::Task<void> remove(QString deviceId);

private:
    [[nodiscard]] QCoro::Task<sync::ApiRequest> request(QByteArray method, QString path);

    sync::ApiClient& m_api;
    QString m_baseUrl;
    TokenSource m_tokens;
    QString m_deviceId;
    std::optional<QString> m_appVersion;
};

// Registers this device in the account's list after a connect, or with `onlyIfMissing` only when the list
// is available and does not name this device. Nothing happens without a base URL; it never fails.
[[nodiscard]] QCoro::Task<void> ensureDeviceRegistered(sync::ApiClient& api, std::optional<QString> baseUrl,
                                                       TokenSource tokens, QString label, DeviceIdSource& ids,
                                                       std::optional<QString> appVersion, bool onlyIfMissing = false);

// Below, equal to or above 0 as version `a` is older than, the same as or newer than `b`: the leading run of
// digits and dots of each, compared number by number, a missing number counting as 0. A piece too long for
// 64 bits makes the two count as equal, so a strange version can never fail the devices screen.
[[nodiscard]] int compareVersions(const QString& a, const QString& b);

} // namespace tesra::account
