#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <memory>

struct xcb_connection_t;

namespace tesra::platform::linux_host {

Q_DECLARE_LOGGING_CATEGORY(lcLinuxHost)

// True when Qt talks to an X server. Under Wayland, global grabs, synthesised input and other windows'
// properties are out of reach, so those requests answer "not available" instead of pretending.
[[nodiscard]] bool isX11Session();

// Qt's own connection to the X server (key grabs must arrive where Qt's event filter sees them); null
// outside an X11 session.
[[nodiscard]] xcb_connection_t* qtXcbConnection();

// The ChannelError a request throws when it needs X11 and the session is something else.
[[noreturn]] void throwNotAvailable(const QString& what);

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const;
};
// A private connection, for work that must not share Qt's queue (reads on a worker thread, property reads).
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;
// Null when there is no display or the connection failed. Safe to call from any thread.
[[nodiscard]] XcbConnection connectToDisplay();
// The atom of `name`, created when missing; 0 on a broken connection.
[[nodiscard]] quint32 internAtom(xcb_connection_t* connection, const char* name);

// Owner of one malloc'ed xcb reply or error.
struct FreeReply {
    void operator()(void* reply) const;
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeReply>;

} // namespace tesra::platform::linux_host
