#pragma once

#include "data/account/devices/device_id_source.h"

#include <QObject>

#include <exception>
#include <optional>

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::account {

// This install's device id: a version 4 UUID in lower-case 8-4-4-4-12 form, kept in the keychain slot
// "tesra.device.id" and read once per process. The first call reads it (a missing or empty slot gets a new
// id, written back); calls that overlap it wait for that one read and write, so two first calls can never
// store two ids. A keychain failure reaches every waiting caller and nothing is kept: the next call tries
// again.
class DeviceId final : public QObject, public DeviceIdSource {
    Q_OBJECT
public:
    // `keys` must outlive this object.
    explicit DeviceId(crypto::SecureKeyStore& keys, QObject* parent = nullptr) : QObject(parent), m_keys(keys) {}

    [[nodiscard]] QCoro::Task<QString> get();
    [[nodiscard]] QCoro::Task<std::optional<QString>> deviceId() override;

Q_SIGNALS:
    // A first read ended, with an id or with a failure.
    void settled();

private:
    [[nodiscard]] QCoro::Task<QString> readOrCreate();

    crypto::SecureKeyStore& m_keys;
    std::optional<QString> m_id;
    bool m_reading = false;
    std::exception_ptr m_failure; // of the read that ended last, for the calls that waited on it
};

} // namespace tesra::account
