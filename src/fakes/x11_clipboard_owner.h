#pragma once

// Another application's clipboard, as the X11 tests and benchmarks need it: a client on a connection and a thread of
// its own (so it answers whatever this process's event loop is doing) that takes the CLIPBOARD selection with each copy
// and answers requests for it by the wire's rules, each after a delay when asked to be slow, sending a value larger
// than its chunk size incrementally (INCR), a chunk each time the requestor took the one before, after a pause, or
// streaming it without end. It records the target of every request it hears.
// Like the toolkits, it takes the selection at a time of the server's and refuses a request for a time before that
// (a requestor asking for an earlier copy, since replaced), and every request once another client took the selection.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tesra::test {

// How an owner sends large values.
struct OwnerPacing {
    // Values longer than this go incrementally, in chunks of this size; 0 sends every value whole.
    qsizetype chunk = 0;
    // Before each chunk.
    std::chrono::milliseconds pause{0};
    // After this many chunks the owner stops sending (and answers nothing more for that transfer); -1 never.
    int stallAfter = -1;
    // Before each answer, like a busy application on a loaded desktop.
    std::chrono::milliseconds answerDelay{0};
    // Sends the value over and over and never the empty chunk that ends a transfer, as long as the requestor takes
    // the chunks.
    bool endless = false;
};

class X11ClipboardOwner {
public:
    using Pacing = OwnerPacing;

    explicit X11ClipboardOwner(Pacing pacing = {}) : m_pacing(pacing), m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Its own property changes tell it the server's time.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_clipboard = atom("CLIPBOARD");
        m_stamp = atom("TESRA_OWNER_TIME");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        xcb_flush(m_connection);
        m_thread = std::thread([this] { serve(); });
    }
    ~X11ClipboardOwner() {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_connection);
    }
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // Takes the clipboard offering `values` by target name, as a copy in another application does; returns once
    // the server has made this client the owner.
    void copy(const QMap<QByteArray, QByteArray>& values) {
        QHash<xcb_atom_t, QByteArray> offered;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            offered.insert(atom(it.key().constData()), it.value());
        std::unique_lock lock(m_mutex);
        m_pending = std::move(offered);
        m_taken.wait(lock, [this] { return !m_pending; });
    }

    // Transfers whose last chunk was taken.
    [[nodiscard]] int finishedTransfers() const { return m_finished; }
    // Requests for the selection heard, answered or not yet.
    [[nodiscard]] int requestsHeard() const { return m_requests; }
    // The target of each request heard (TARGETS included), in the order heard.
    [[nodiscard]] QList<QByteArray> asked() const {
        std::lock_guard lock(m_askedMutex);
        return m_asked;
    }
    // Chunks of incremental transfers sent, the empty ones that end them included.
    [[nodiscard]] int chunksSent() const { return m_chunks; }

private:
    struct Transfer {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0;
        QByteArray value;
        qsizetype sent = 0;
        int chunks = 0;
        // When the next chunk goes out; none while the requestor has not taken the one before.
        std::optional<std::chrono::steady_clock::time_point> due;
        bool done = false;
    };

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    QByteArray nameOf(xcb_atom_t atom) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
        QByteArray name;
        if (reply) name = QByteArray(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
        return name;
    }

    void serve() {
        while (!m_stop) {
            takePendingCopy();
            answerDueRequests();
            sendDueChunks();
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, 2);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(*event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection)) return;
        }
    }

    void takePendingCopy() {
        std::lock_guard lock(m_mutex);
        if (!m_pending) return;
        const xcb_timestamp_t time = serverTime();
        m_values = std::move(*m_pending);
        m_pending.reset();
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, time);
        // A round trip: the server has made us the owner once it answers.
        m_acquired = time;
        m_owner = owns();
        m_taken.notify_all();
    }

    // The server's time now, as a toolkit takes it from the event of the user's copy: from a property change.
    xcb_timestamp_t serverTime() {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_stamp, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && notify.window == m_window &&
                notify.atom == m_stamp) {
                const xcb_timestamp_t time = notify.time;
                std::free(event);
                return time;
            }
            // Requests that came meanwhile are for what it held before.
            handle(*event);
            std::free(event);
        }
        return XCB_CURRENT_TIME;
    }

    bool owns() {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        const bool owner = reply && reply->owner == m_window;
        std::free(reply);
        return owner;
    }

    void handle(const xcb_generic_event_t& event) {
        const int type = event.response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
            ++m_requests;
            {
                const QByteArray target = nameOf(request.target);
                std::lock_guard lock(m_askedMutex);
                m_asked.append(target);
            }
            // Decided when the request comes, as an application that answers late answers what it decided then.
            // CurrentTime asks whoever holds the selection now, as the toolkits take it.
            const bool refused = !m_owner || (request.time != XCB_CURRENT_TIME && request.time < m_acquired);
            if (m_pacing.answerDelay.count() > 0)
                m_delayed.append({request, refused, std::chrono::steady_clock::now() + m_pacing.answerDelay});
            else
                answer(request, refused);
        }
        // Told of every other client's taking the selection, and of ours before the last: this one may be stale.
        if (type == XCB_SELECTION_CLEAR && m_owner) m_owner = owns();
        if (type == XCB_PROPERTY_NOTIFY) chunkTaken(reinterpret_cast<const xcb_property_notify_event_t&>(event));
    }

    void answer(const xcb_selection_request_event_t& request, bool refused) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        if (refused) {
            notify.property = XCB_NONE;
        } else if (request.target == m_targets) {
            QList<xcb_atom_t> offered = m_values.keys();
            offered.append(m_targets);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM,
                                32, uint32_t(offered.size()), offered.constData());
        } else if (const auto value = m_values.constFind(request.target); value != m_values.constEnd()) {
            if (m_pacing.chunk > 0 && value->size() > m_pacing.chunk) {
                // The requestor deletes the property to ask for each next chunk: we hear of it on its window.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_connection, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const auto size = uint32_t(value->size());
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_incr,
                                    32, 1, &size);
                m_transfers.append(Transfer{.requestor = request.requestor,
                                            .property = request.property,
                                            .type = request.target,
                                            .value = *value});
            } else {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    request.target, 8, uint32_t(value->size()), value->constData());
            }
        } else {
            notify.property = XCB_NONE;
        }
        xcb_send_event(m_connection, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_connection);
    }

    void answerDueRequests() {
        const auto now = std::chrono::steady_clock::now();
        while (!m_delayed.isEmpty() && m_delayed.first().due <= now) {
            const Delayed due = m_delayed.takeFirst();
            answer(due.request, due.refused);
        }
    }

    void chunkTaken(const xcb_property_notify_event_t& event) {
        if (event.state != XCB_PROPERTY_DELETE) return;
        for (Transfer& transfer : m_transfers) {
            if (transfer.done || transfer.requestor != event.window || transfer.property != event.atom) continue;
            if (m_pacing.stallAfter >= 0 && transfer.chunks >= m_pacing.stallAfter) return;
            transfer.due = std::chrono::steady_clock::now() + m_pacing.pause;
        }
    }

    void sendDueChunks() {
        const auto now = std::chrono::steady_clock::now();
        for (Transfer& transfer : m_transfers) {
            if (transfer.done || !transfer.due || *transfer.due > now) continue;
            transfer.due.reset();
            if (m_pacing.endless && transfer.sent == transfer.value.size()) transfer.sent = 0;
            const qsizetype size = std::min(m_pacing.chunk, transfer.value.size() - transfer.sent);
            // The empty chunk after the last one ends the transfer.
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                                transfer.type, 8, uint32_t(size), transfer.value.constData() + transfer.sent);
            transfer.sent += size;
            ++transfer.chunks;
            ++m_chunks;
            if (size == 0) {
                transfer.done = true;
                ++m_finished;
            }
            xcb_flush(m_connection);
        }
    }

    Pacing m_pacing;
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_stamp = XCB_NONE;
    // When it last took the selection, and whether it holds it still.
    xcb_timestamp_t m_acquired = XCB_CURRENT_TIME;
    bool m_owner = false;
    QHash<xcb_atom_t, QByteArray> m_values;
    QList<Transfer> m_transfers;
    // Requests waiting out the answer delay, oldest first, each with what was decided when it came.
    struct Delayed {
        xcb_selection_request_event_t request;
        bool refused;
        std::chrono::steady_clock::time_point due;
    };
    QList<Delayed> m_delayed;
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::optional<QHash<xcb_atom_t, QByteArray>> m_pending;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_finished{0};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_chunks{0};
    mutable std::mutex m_askedMutex;
    QList<QByteArray> m_asked;
    std::thread m_thread;
};

} // namespace tesra::test
