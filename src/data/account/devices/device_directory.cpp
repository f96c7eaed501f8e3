/*
 * Talks to the account API about the account's devices and turns its JSON answers into entries.
 * Each call builds its request through one shared helper, which asks the token source anew and
 * adds the identifying headers, then sends it through the API client. The calls differ in how they
 * treat failure: some throw, one answers none, and removal ignores the status. The registration
 * function on top relies on that difference to tell an unreadable list from one without this
 * device. Version comparison stands apart and uses no network.
 */
#include "data/account/devices/device_directory.h"

#include "data/account/devices/device_id_source.h"
#include "data/sync/api/api_client.h"
#include "models/json_fields.h"

namespace tesra::account {

namespace {

// Treats a JSON null like a missing key, so callers handle both with one null check. The pointer
// refers into the object, which must stay alive while it is used.
const json::Value* member(const json::Object& object, const char* key) {
    const json::Value* found = object.find(QString::fromLatin1(key));
    return found && !found->isNull() ? found : nullptr;
}

// The list of a 200 answer: "devices" (absent counts as empty); anything malformed throws.
QList<DeviceEntry> entriesOf(const sync::ApiResponse& answer) {
    const auto body = answer.object();
    if (!body) throw json::TypeError("the device list is not a JSON object");
    QList<DeviceEntry> entries;
    const json::Value* devices = member(*body, "devices");
    if (!devices) return entries;
    // One malformed entry discards the whole list, because the exception leaves before anything is
    // returned: list() passes it on and listOrNull() turns it into none.
    for (const json::Value& device : devices->toArray())
        entries.append(DeviceEntry::fromJson(device.toObject()));
    return entries;
}

// The numbers of a version's leading run of digits and dots; none when a piece does not fit in 64 bits.
std::optional<QList<qint64>> versionNumbers(const QString& text) {
    // For "1.4.0-beta" the scan stops at the hyphen and yields 1, 4, 0. Empty pieces are skipped,
    // so "1..2" yields 1, 2, and text that starts with a letter yields an empty list, not none.
    qsizetype end = 0;
    while (end < text.size() && ((text[end] >= u'0' && text[end] <= u'9') || text[end] == u'.'))
        ++end;
    QList<qint64> numbers;
    for (const QStringView piece : QStringView(text).left(end).split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (!ok) return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

} // namespace

DeviceEntry DeviceEntry::fromJson(const json::Object& object) {
    const json::Value* id = member(object, "device_id");
    if (!id) throw json::TypeError("a device entry without \"device_id\"");
    // The default label stands when "label" is missing or null; an empty string from the server
    // replaces it.
    DeviceEntry entry{.deviceId = id->toString(), .label = QStringLiteral("Device")};
    if (const json::Value* label = member(object, "label")) entry.label = label->toString();
    if (const json::Value* platform = member(object, "platform")) entry.platform = platform->toString();
    // A time no clock can show (not a number, or beyond the end of year 9999) reads as never seen.
    if (const json::Value* seen = member(object, "last_seen_at"); seen && seen->isNumber()) {
        const auto at = models::wholeNumber(*seen);
        // Both bounds are included. A value outside them, such as -1, leaves the time unset but
        // keeps the entry.
        if (at && *at >= 0 && *at <= 253'402'300'799) entry.lastSeenAt = *at;
    }
    if (const json::Value* version = member(object, "app_version")) entry.appVersion = version->toString();
    // Anything but a JSON true reads as false, so a 1 does not mark the entry as this device.
    if (const json::Value* self = member(object, "this_device")) entry.thisDevice = self->isBool() && self->toBool();
    return entry;
}

DeviceDirectory::DeviceDirectory(sync::ApiClient& api, QString baseUrl, TokenSource tokens, QString deviceId,
                                 std::optional<QString> appVersion)
    : m_api(api), m_baseUrl(std::move(baseUrl)), m_tokens(std::move(tokens)), m_deviceId(std::move(deviceId)),
      m_appVersion(std::move(appVersion)) {}

QCoro::Task<sync::ApiRequest> DeviceDirectory::request(QByteArray method, QString path) {
    std::optional<QString> token;
    // Asked for on every request rather than kept, so a token renewed between two calls is picked
    // up by the next one.
    if (m_tokens) token = co_await m_tokens();
    sync::ApiRequest out{.method = std::move(method), .url = sync::joinUrl(m_baseUrl, path)};
    if (token && !token->isEmpty()) out.headers.insert("Authorization", "Bearer " + token->toUtf8());
    out.headers.insert("X-Tesra-Device", m_deviceId.toUtf8());
    if (m_appVersion && !m_appVersion->isEmpty()) out.headers.insert("X-Tesra-App-Version", m_appVersion->toUtf8());
    co_return out;
}

QCoro::Task<QList<DeviceEntry>> DeviceDirectory::list() {
    sync::ApiRequest out = co_await request("GET", QStringLiteral("/account/devices"));
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status != 200) co_return QList<DeviceEntry>{};
    co_return entriesOf(answer);
}

QCoro::Task<std::optional<QList<DeviceEntry>>> DeviceDirectory::listOrNull() {
    try {
        sync::ApiRequest out = co_await request("GET", QStringLiteral("/account/devices"));
        const sync::ApiResponse answer = co_await m_api.send(std::move(out));
        // None means the list could not be learned, while an empty list means the server named no
        // devices. ensureDeviceRegistered() depends on the two staying apart.
        if (answer.status != 200) co_return std::nullopt;
        // Converted in a statement of its own: GCC 12 can hand back an empty value for a converting co_return.
        std::optional<QList<DeviceEntry>> entries = entriesOf(answer);
        co_return entries;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> DeviceDirectory::registerDevice(QString label) {
    json::Object body{{QStringLiteral("device_id"), m_deviceId},
                      {QStringLiteral("label"), label},
                      {QStringLiteral("platform"), QStringLiteral("macos")}};
    if (m_appVersion && !m_appVersion->isEmpty()) body.set(QStringLiteral("app_version"), *m_appVersion);
    sync::ApiRequest out = co_await request("POST", QStringLiteral("/account/devices"));
    out = std::move(out).withJson(body);
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status != 200)
        throw DeviceDirectoryError("device register failed (" + std::to_string(answer.status) + ")");
}

QCoro::Task<void> DeviceDirectory::rename(QString deviceId, QString label) {
    sync::ApiRequest out = co_await request("PATCH", QStringLiteral("/account/devices/") + sync::pathSegment(deviceId));
    out = std::move(out).withJson(json::Object{{QStringLiteral("label"), label}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status != 200)
        throw DeviceDirectoryError("device rename failed (" + std::to_string(answer.status) + ")");
}

QCoro::Task<void> DeviceDirectory::remove(QString deviceId) {
    sync::ApiRequest out =
        co_await request("DELETE", QStringLiteral("/account/devices/") + sync::pathSegment(deviceId));
    co_await m_api.send(std::move(out));
}

// The API client and the id source are held by reference across the awaits, so both must outlive
// the returned task; the other arguments are copied or moved into it.
QCoro::Task<void> ensureDeviceRegistered(sync::ApiClient& api, std::optional<QString> baseUrl, TokenSource tokens,
                                         QString label, DeviceIdSource& ids, std::optional<QString> appVersion,
                                         bool onlyIfMissing) {
    if (!baseUrl || baseUrl->isEmpty()) co_return;
    try {
        const std::optional<QString> id = co_await ids.deviceId();
        if (!id) co_return;
        DeviceDirectory directory(api, *baseUrl, std::move(tokens), *id, std::move(appVersion));
        if (onlyIfMissing) {
            const std::optional<QList<DeviceEntry>> listed = co_await directory.listOrNull();
            // An unreadable list does not show that this device is missing, so nothing is
            // registered. An empty list passes on to the registration below.
            if (!listed) co_return;
            for (const DeviceEntry& entry : *listed) {
                // A device already listed is left as it is, even when its label or version differs
                // from the ones passed in.
                if (entry.deviceId == *id) co_return;
            }
        }
        co_await directory.registerDevice(std::move(label));
    } catch (const std::exception&) {
        // Registration is a courtesy to the devices screen; the next connect or start tries again.
    }
}

int compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    if (!left || !right) return 0;
    // Runs to the longer list, with value() supplying 0 past the end of the shorter: "1.2" equals
    // "1.2.0". Pieces compare as numbers, not text, so "1.10" against "1.9" gives 1, as 10 is
    // above 9.
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const qint64 x = left->value(i, 0);
        const qint64 y = right->value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace tesra::account
