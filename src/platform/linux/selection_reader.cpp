#include "platform/linux/selection_reader.h"

#include "platform/linux/x11_session.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <xcb/xcb.h>

#include <poll.h>

#include <functional>
#include <iterator>
#include <memory>

namespace tesra::platform::linux_host {
namespace {

using Clock = std::chrono::steady_clock;
using Event = XcbReply<xcb_generic_event_t>;

// When a wait for the owner ends: at one deadline for the whole read, or a limit after each wait began.
class Limit {
public:
    Limit(std::chrono::milliseconds limit, Patience patience)
        : m_limit(limit), m_patience(patience), m_whole(Clock::now() + limit) {}
    [[nodiscard]] Clock::time_point forNextWait() const {
        return m_patience == Patience::whole ? m_whole : Clock::now() + m_limit;
    }

private:
    std::chrono::milliseconds m_limit;
    Patience m_patience;
    Clock::time_point m_whole;
};

// Waits for the first event that `wanted` accepts, dropping the others; none at the deadline or when the
// connection breaks.
Event waitForEvent(xcb_connection_t* connection, Clock::time_point deadline,
                   const std::function<bool(const xcb_generic_event_t&)>& wanted) {
    for (;;) {
        while (Event event{xcb_poll_for_event(connection)}) {
            if (wanted(*event)) return event;
        }
        if (xcb_connection_has_error(connection)) return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left));
    }
}

// One conversion of a selection on a private, invisible window.
class Conversion {
public:
    Conversion(xcb_connection_t* connection, Selection selection, const Limit& limit)
        : m_connection(connection), m_limit(limit), m_window(xcb_generate_id(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Asked for all at once: a round trip each would keep a short-lived copy waiting on a loaded machine.
        const char* names[] = {"CLIPBOARD", "TESRA_SELECTION", "INCR", "TARGETS"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, uint16_t(qstrlen(names[i])), names[i]);
        xcb_atom_t atoms[std::size(names)] = {};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
            atoms[i] = reply ? reply->atom : XCB_NONE;
        }
        m_selection = selection == Selection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atoms[0];
        m_property = atoms[1];
        m_incr = atoms[2];
        m_targets = atoms[3];
    }
    ~Conversion() {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    [[nodiscard]] xcb_atom_t targets() const { return m_targets; }

    // The owner's value for `target`, or none when it refuses or is too slow.
    std::optional<QByteArray> convert(xcb_atom_t target) {
        xcb_convert_selection(m_connection, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const Event event = waitForEvent(m_connection, m_limit.forNextWait(), [this](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == m_window;
        });
        if (!event) return std::nullopt;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE) {
            return std::nullopt;
        }
        xcb_atom_t type = XCB_NONE;
        auto first = takeProperty(type);
        if (!first || type != m_incr) return first;
        return takeIncremental();
    }

private:
    // Reads and deletes the property; deleting it is what asks an incremental owner for the next chunk.
    std::optional<QByteArray> takeProperty(xcb_atom_t& type) {
        const auto cookie =
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4);
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
        if (!reply) return std::nullopt;
        type = reply->type;
        const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        xcb_flush(m_connection);
        return QByteArray(bytes, length);
    }

    // Large values come in chunks, each announced by a new value of the property; an empty chunk ends them.
    std::optional<QByteArray> takeIncremental() {
        QByteArray whole;
        for (;;) {
            const Event event = waitForEvent(m_connection, m_limit.forNextWait(), [this](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return notify.window == m_window && notify.atom == m_property && notify.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event) return std::nullopt;
            xcb_atom_t type = XCB_NONE;
            const auto chunk = takeProperty(type);
            if (!chunk) return std::nullopt;
            if (chunk->isEmpty()) return whole;
            whole += *chunk;
        }
    }

    xcb_connection_t* m_connection;
    const Limit& m_limit;
    xcb_window_t m_window;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
};

// The names of the offered targets, asked for all at once: one round trip each would keep an owner's short-lived
// copy waiting on a loaded machine.
QHash<QString, xcb_atom_t> namesOf(xcb_connection_t* connection, const QByteArray& targets) {
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets.constData());
    const qsizetype count = targets.size() / qsizetype(sizeof(xcb_atom_t));
    QList<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        cookies.append(xcb_get_atom_name(connection, atoms[i]));
    QHash<QString, xcb_atom_t> named;
    for (qsizetype i = 0; i < count; ++i) {
        const XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookies[i], nullptr));
        if (!reply) continue;
        named.insert(
            QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get())),
            atoms[i]);
    }
    return named;
}

std::optional<SelectionData> readBlocking(const QStringList& wanted, Selection selection, const Limit& limit) {
    const XcbConnection connection = connectToDisplay();
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection.get();
    Conversion conversion(c, selection, limit);
    const auto targets = conversion.convert(conversion.targets());
    if (!targets) return std::nullopt;
    const QHash<QString, xcb_atom_t> offered = namesOf(c, *targets);
    for (const QString& type : wanted) {
        const auto it = offered.constFind(type);
        if (it == offered.constEnd()) continue;
        auto bytes = conversion.convert(*it);
        if (!bytes) return SelectionData{.type = type, .bytes = {}, .givenUp = true};
        return SelectionData{.type = type, .bytes = std::move(*bytes), .givenUp = false};
    }
    return std::nullopt;
}

} // namespace

// Each copy is read as soon as it is made, while the reads of the ones before may still wait on slow owners: a
// read queued behind them would find its own owner gone.
SelectionReader::SelectionReader() { m_workers.setMaxThreadCount(8); }

QCoro::Task<std::optional<SelectionData>> SelectionReader::read(QStringList wanted, std::chrono::milliseconds limit,
                                                                Selection selection, Patience patience) {
    if (!isX11Session()) co_return std::nullopt;
    auto promise = std::make_shared<QPromise<std::optional<SelectionData>>>();
    QFuture<std::optional<SelectionData>> future = promise->future();
    promise->start();
    m_workers.start([promise, wanted, selection, bound = Limit(limit, patience)] {
        promise->addResult(readBlocking(wanted, selection, bound));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace tesra::platform::linux_host
