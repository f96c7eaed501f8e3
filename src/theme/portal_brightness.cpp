/*
 * Asks the desktop portal over D-Bus for the current colour scheme, then listens for changes. Both
 * the first answer and later signals pass through the same unwrapping, and only the value 1 counts
 * as dark. A failed first read leaves the preference light.
 */
#include "theme/portal_brightness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace tesra::theme {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The first read blocks the constructing thread, so this bounds the wait at half a second.
constexpr int kCallTimeoutMs = 500;

// The portal wraps its answer in one or two variants depending on its version.
uint schemeOf(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // A value still in D-Bus wire form has to be demarshalled before its number can be read.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        v.value<QDBusArgument>() >> inner;
        v = inner.variant();
    }
    // Gives 0 for a value that is not a number, which callers treat as light.
    return v.toUInt();
}

} // namespace

PortalBrightness::PortalBrightness(QObject* parent) : PlatformBrightness(parent) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_dark = schemeOf(reply.arguments().constFirst()) == 1; // 1 means "prefer dark"
    // Subscribes even when the read failed, so a later signal can still correct the value. The
    // slot is matched by its signature string, so its parameter types must change together with
    // this text.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalBrightness::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for other settings too.
    if (group != kGroup || key != kKey) return;
    setDark(schemeOf(value.variant()) == 1);
}

void PortalBrightness::setDark(bool dark) {
    // Compares the resulting brightness, not the raw value: a change from 0 to 2 stays light and
    // emits nothing.
    if (dark == m_dark) return;
    m_dark = dark;
    emit changed();
}

} // namespace tesra::theme
