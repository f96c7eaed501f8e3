/*
 * Serves the install's device id from memory after one keychain read. deviceId() goes through
 * get(), which calls readOrCreate() only while m_id is empty. m_reading lets one caller do that
 * read while the others suspend on settled().
 */
#include "data/account/devices/device_id.h"

#include "crypto/keychain/secure_key_store.h"

#include <QCoroSignal>
#include <QUuid>

namespace tesra::account {

QCoro::Task<QString> DeviceId::readOrCreate() {
    std::optional<QString> stored = co_await m_keys.getDeviceId();
    if (stored && !stored->isEmpty()) co_return *stored;
    QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    co_await m_keys.putDeviceId(fresh);
    co_return fresh;
}

QCoro::Task<QString> DeviceId::get() {
    while (!m_id) {
        if (m_reading) {
            co_await qCoro(this, &DeviceId::settled);
            if (!m_id && m_failure) std::rethrow_exception(m_failure);
            continue;
        }
        m_reading = true;
        m_failure = nullptr;
        try {
            QString read = co_await readOrCreate();
            m_id = read;
        } catch (...) {
            m_failure = std::current_exception();
        }
        // Cleared before settled() is emitted: a waiter may resume inside the emit, and if it
        // still found m_reading true it would wait for a signal that has already gone.
        m_reading = false;
        Q_EMIT settled();
        if (m_failure) std::rethrow_exception(m_failure);
    }
    QString id = *m_id;
    co_return id;
}

QCoro::Task<std::optional<QString>> DeviceId::deviceId() {
    // Converted in a statement of its own: GCC 12 can hand back an empty value for a converting co_return.
    std::optional<QString> id = co_await get();
    co_return id;
}

} // namespace tesra::account
