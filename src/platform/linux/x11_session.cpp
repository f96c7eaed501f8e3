/*
 * Provides the X11 plumbing the rest of this platform code builds on: detecting the session,
 * reaching Qt's connection or opening a private one, and freeing what xcb allocates. The
 * connection and reply wrappers release their resources on every return path.
 */
#include "platform/linux/x11_session.h"

#include "platform/channel/host_channels.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tesra::platform::linux_host {

Q_LOGGING_CATEGORY(lcLinuxHost, "tesra.linux")

bool isX11Session() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* qtXcbConnection() {
    if (!isX11Session()) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void throwNotAvailable(const QString& what) {
    throw ChannelError(QStringLiteral("unavailable"),
                       QStringLiteral("%1 is not available: this desktop session is not X11").arg(what));
}

void XcbDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

XcbConnection connectToDisplay() {
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even on failure, and that object must still be disconnected;
    // the smart pointer does so on this early return.
    if (xcb_connection_has_error(connection.get())) return nullptr;
    return connection;
}

quint32 internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 means "not only if it exists", so the server creates a missing atom. Fetching the
    // reply blocks for a round trip.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : 0;
}

// xcb allocates replies and errors with malloc, so delete would be the wrong way to release them.
void FreeReply::operator()(void* reply) const { std::free(reply); }

} // namespace tesra::platform::linux_host
