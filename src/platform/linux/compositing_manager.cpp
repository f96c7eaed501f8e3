/*
 * Answers from the platform name alone on Wayland, and on X11 asks over a short-lived connection
 * who owns the compositor's selection; a step that fails on the way answers false.
 */
#include "platform/linux/compositing_manager.h"

#include "platform/linux/x11_session.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace tesra::platform::linux_host {

bool compositingManagerRunning() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    if (!isX11Session()) return false;
    // A connection of its own tells which screen is the default one; Qt's does not say.
    int screen = 0;
    // With a null display name xcb reads DISPLAY and fills in its screen: ":0.1" gives 1, so the
    // selection becomes _NET_WM_CM_S1.
    const XcbConnection connection(xcb_connect(nullptr, &screen));
    // xcb_connect returns an object even when it fails, so the error has to be asked for
    // separately.
    if (!connection || xcb_connection_has_error(connection.get())) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const quint32 selection = internAtom(connection.get(), name.constData());
    if (selection == 0) return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace tesra::platform::linux_host
