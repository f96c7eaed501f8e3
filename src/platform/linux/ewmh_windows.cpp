/*
 * Reads window properties from the X server over one connection and turns them into applications,
 * titles, process ids and the client that has the keyboard focus. rootWindows reads what the
 * window manager publishes on the root window; appOf names a window's application, trying this
 * process first, then the desktop entries, then the bare WM_CLASS. Property values are not kept
 * between calls, so each call waits for the server's replies. Without a connection, frontmost and
 * running end in throwNotAvailable, while the other public calls return none or false.
 */
#include "platform/linux/ewmh_windows.h"

#include "platform/apps/app_keys.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <algorithm>

namespace tesra::platform::linux_host {
namespace {

// None means the request failed, as for a window already destroyed, or the property is not set. A
// property of another type than the one asked for comes back as an empty value, not as none. The
// length is counted in 32-bit units, so 4096 reads up to 16 KiB, or 4096 window ids.
std::optional<QByteArray> readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type) {
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 4096);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE) return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// Zero ids are dropped, so an _NET_ACTIVE_WINDOW that holds None gives an empty list. Bytes short
// of a whole id at the end are ignored: 10 bytes give two ids.
QList<quint32> windowsIn(const QByteArray& value) {
    QList<quint32> windows;
    const auto* ids = reinterpret_cast<const quint32*>(value.constData());
    for (qsizetype i = 0; i < value.size() / qsizetype(sizeof(quint32)); ++i) {
        if (ids[i] != XCB_NONE) windows.append(ids[i]);
    }
    return windows;
}

// WM_CLASS is the instance and the class, each NUL-terminated.
std::pair<QString, QString> wmClassParts(const QByteArray& wmClass) {
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty rest; value() gives an empty
    // string for a part that is absent.
    const QList<QByteArray> parts = wmClass.split('\0');
    return {QString::fromUtf8(parts.value(0)).trimmed(), QString::fromUtf8(parts.value(1)).trimmed()};
}

} // namespace

// The instance "xterm" with the class "XTerm" gives the id "xterm" and the name "XTerm".
std::optional<WindowApp> appFromWmClass(const QByteArray& wmClass) {
    const auto [instance, className] = wmClassParts(wmClass);
    const QString name = className.isEmpty() ? instance : className;
    if (name.isEmpty()) return std::nullopt;
    return WindowApp{.bundleId = name.toLower(), .name = name};
}

EwmhWindows::EwmhWindows(DesktopEntries entries) : m_entries(std::move(entries)) {
    if (!isX11Session()) return;
    m_connection = connectToDisplay();
    // The root is that of the display's first screen; the window lists are read from it and
    // activation requests are sent to it.
    if (m_connection) m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
}

// A property the window manager does not publish gives an empty list, so callers cannot tell it
// from one without windows.
QList<quint32> EwmhWindows::rootWindows(const char* property) const {
    if (!m_connection) throwNotAvailable(QStringLiteral("The window list"));
    xcb_connection_t* c = m_connection.get();
    const auto value = readProperty(c, m_root, internAtom(c, property), XCB_ATOM_WINDOW);
    return value ? windowsIn(*value) : QList<quint32>{};
}

// A window that does not state its process counts as foreign. The connection must exist; the
// callers see to that before they come here.
bool EwmhWindows::isOurs(quint32 window) {
    xcb_connection_t* c = m_connection.get();
    const auto pid = readProperty(c, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return pid && pid->size() >= 4 &&
           *reinterpret_cast<const quint32*>(pid->constData()) == quint32(QCoreApplication::applicationPid());
}

std::optional<WindowApp> EwmhWindows::appOf(quint32 window) {
    xcb_connection_t* c = m_connection.get();
    // Tested before WM_CLASS, so our own windows keep the same id whatever class or desktop entry
    // they have.
    if (isOurs(window))
        return WindowApp{.bundleId = QString::fromLatin1(kOwnBundleId), .name = QStringLiteral("Tesra")};
    const auto wmClass = readProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!wmClass) return std::nullopt;
    const auto [instance, className] = wmClassParts(*wmClass);
    // The entry's id keeps its written case, unlike the lower-cased id that appFromWmClass makes.
    if (const auto entry = m_entries.find(instance, className))
        return WindowApp{.bundleId = entry->id, .name = entry->name};
    return appFromWmClass(*wmClass);
}

std::optional<quint32> EwmhWindows::activeWindow() {
    if (!m_connection) return std::nullopt;
    const QList<quint32> active = rootWindows("_NET_ACTIVE_WINDOW");
    if (active.isEmpty()) return std::nullopt;
    return active.first();
}

std::optional<QString> EwmhWindows::windowTitle(quint32 window) {
    if (!m_connection) return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    if (const auto name = readProperty(c, window, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"));
        name && !name->isEmpty()) {
        return QString::fromUtf8(*name);
    }
    // The older property is Latin-1; a client that wrote compound text there has its ASCII read right.
    if (const auto name = readProperty(c, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        name && !name->isEmpty()) {
        return QString::fromLatin1(*name);
    }
    return std::nullopt;
}

std::optional<qint64> EwmhWindows::windowPid(quint32 window) {
    if (!m_connection) return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    const auto pid = readProperty(c, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || pid->size() < 4) return std::nullopt;
    return qint64(*reinterpret_cast<const quint32*>(pid->constData()));
}

bool EwmhWindows::requestActivation(quint32 window) {
    if (!m_connection) return false;
    xcb_connection_t* c = m_connection.get();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    // The event goes to the root window, so the window to activate is named in the event itself.
    event.type = internAtom(c, "_NET_ACTIVE_WINDOW");
    // Source 2 (a pager): the request comes from the user's own action, so focus-stealing rules let it pass.
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The substructure masks on the root are how a message reaches the window manager, which
    // selects for them there.
    xcb_send_event(c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // True says that the request was written out, not that the manager followed it.
    return xcb_flush(c) > 0;
}

std::optional<FocusedClient> EwmhWindows::focusedClient() {
    if (!m_connection) return std::nullopt;
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    // Keys typed while the focus is nowhere are thrown away: no client has it yet, whatever window the manager
    // already calls active (it marks one active a moment before it moves the focus there).
    if (!focus || window == XCB_NONE) return std::nullopt;
    // With the focus on the pointer root or the root window no client is named, so the active
    // window stands in; without one the loop below does not run.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == m_root) window = activeWindow().value_or(XCB_NONE);
    // Up from the focus to the window that carries WM_CLASS: some clients focus a child of their top-level window.
    while (window != XCB_NONE && window != m_root) {
        if (const auto wmClass = readProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING))
            return FocusedClient{.wmClass = *wmClass, .ours = isOurs(window)};
        // Each step up costs a round trip. A window destroyed meanwhile gives no reply, which ends
        // the walk with none.
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        window = tree ? tree->parent : XCB_NONE;
    }
    return std::nullopt;
}

std::optional<WindowApp> EwmhWindows::frontmost() {
    const QList<quint32> active = rootWindows("_NET_ACTIVE_WINDOW");
    if (active.isEmpty()) return std::nullopt;
    return appOf(active.first());
}

QList<WindowApp> EwmhWindows::running() {
    QList<WindowApp> apps;
    for (quint32 window : rootWindows("_NET_CLIENT_LIST")) {
        const auto app = appOf(window);
        if (!app) continue;
        // Several windows of one application share its id, so the application keeps the place of
        // its first window in the list.
        const bool seen = std::any_of(apps.cbegin(), apps.cend(),
                                      [&](const WindowApp& other) { return other.bundleId == app->bundleId; });
        if (!seen) apps.append(*app);
    }
    return apps;
}

} // namespace tesra::platform::linux_host
