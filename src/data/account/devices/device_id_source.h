#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tesra::account {

// This install's device id, kept in the keychain and created on first use. The sync layer provides the real
// one; without it the repository simply has no device id.
class DeviceIdSource {
public:
    virtual ~DeviceIdSource() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> deviceId() = 0;
};

} // namespace tesra::account
