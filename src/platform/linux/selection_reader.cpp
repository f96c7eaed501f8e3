#include "platform/linux/selection_reader.h"

#include "platform/linux/x11_session.h"

#include <QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <memory>

namespace tesra::platform::linux_host {
namespace {

using Clock = std::chrono::steady_clock;
using Event = XcbReply<xcb_generic_event_t>;

// When a wait for the owner ends: at one deadline for the whole read, or a limit after each wait began; and how
// long a value may grow.
class Limit {
public:
    Limit(std::chrono::milliseconds limit, Patience patience, qint64 mostBytes)
        : m_limit(limit), m_patience(patience), m_whole(Clock::now() + limit), m_mostBytes(mostBytes) {}
    [[nodiscard]] Clock::time_point forNextWait() const {
        return m_patience == Patience::whole ? m_whole : Clock::now() + m_limit;
    }
    [[nodiscard]] qint64 mostBytes() const { return m_mostBytes; }

private:
    std::chrono::milliseconds m_limit;
    Patience m_patience;
    Clock::time_point m_whole;
    qint64 m_mostBytes;
};

// The owner's answer for one target: none when it refused, fell silent or went away, or when the value grew past
// the limit's length.
struct Answer {
    std::optional<QByteArray> value;
    bool tooLarge = false;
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
    // `time` names the owner asked: the one that took the selection then. An owner that came later refuses.
    Conversion(xcb_connection_t* connection, Selection selection, xcb_timestamp_t time)
        : m_connection(connection), m_time(time), m_window(xcb_generate_id(connection)) {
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
    // The owner asked was replaced, and its successor answers.
    [[nodiscard]] bool replaced() const { return m_replaced; }

    // The owner's value for `target`, or none when it refuses or is too slow. An owner that took the selection after
    // `time` refuses a request for an earlier time, as the toolkits do: the copy asked for was replaced before it
    // could be read, here or between what it offers and its value. The rest is then asked of the current owner at
    // the current time, and read in the replaced copy's place as from an owner that does not check times: the
    // capture tells such a read by the successor's own.
    Answer convert(xcb_atom_t target, const Limit& limit) {
        bool refused = false;
        auto answer = convertOnce(target, limit, refused);
        if (answer.value || !refused || m_time == XCB_CURRENT_TIME) return answer;
        m_time = XCB_CURRENT_TIME;
        m_replaced = true;
        return convertOnce(target, limit, refused);
    }

private:
    // `refused`: the owner answered with a refusal, not silence.
    Answer convertOnce(xcb_atom_t target, const Limit& limit, bool& refused) {
        xcb_convert_selection(m_connection, m_window, m_selection, target, m_property, m_time);
        xcb_flush(m_connection);
        const Event event = waitForEvent(m_connection, limit.forNextWait(), [this](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                   reinterpret_cast<const xcb_selection_notify_event_t&>(e).requestor == m_window;
        });
        refused = false;
        if (!event) return {};
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE) {
            refused = true;
            return {};
        }
        xcb_atom_t type = XCB_NONE;
        auto first = takeProperty(type);
        if (first && type == m_incr) return takeIncremental(limit);
        if (first && first->size() > limit.mostBytes()) return {.tooLarge = true};
        return {.value = std::move(first)};
    }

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

    // Large values come in chunks, each announced by a new value of the property; an empty chunk ends them. An owner
    // may send for ever: past the limit's length no more chunks are asked for.
    Answer takeIncremental(const Limit& limit) {
        QByteArray whole;
        for (;;) {
            const Event event = waitForEvent(m_connection, limit.forNextWait(), [this](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
                return notify.window == m_window && notify.atom == m_property && notify.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event) return {};
            const auto appended = appendProperty(whole);
            if (!appended) return {};
            if (*appended == 0) return {.value = std::move(whole)};
            if (whole.size() > limit.mostBytes()) return {.tooLarge = true};
        }
    }

    // Appends the property's value to `whole` and deletes it, a piece at a time: the bytes appended, or none when it
    // is gone. An owner's chunk can be a megabyte (xclip sends a byte less), and the reply and copy of a chunk that
    // size taken whole are blocks the process's malloc bounds (keepLargeBlocksOffTheHeap) map and unmap again for
    // each chunk, every page faulted in anew: a 95 MB copy took 55,000 more page faults. Pieces reuse one block of the
    // heap.
    std::optional<qsizetype> appendProperty(QByteArray& whole) {
        qsizetype appended = 0;
        for (;;) {
            // Deleted with the read that reaches its end: the owner takes that as the ask for its next chunk.
            const auto cookie = xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY,
                                                 uint32_t(appended / 4), kPieceBytes / 4);
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
            if (!reply) return std::nullopt;
            const int length = xcb_get_property_value_length(reply.get());
            whole.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            appended += length;
            if (reply->bytes_after == 0 || length == 0) return appended;
        }
    }

    // Far below the bound a block is mapped at, and small enough that freeing one never leaves a heap's top large
    // enough to be handed back.
    static constexpr uint32_t kPieceBytes = 64 * 1024;

    xcb_connection_t* m_connection;
    xcb_timestamp_t m_time;
    xcb_window_t m_window;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    // The owner asked at `m_time` refused, and the current owner is asked from then on.
    bool m_replaced = false;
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

// The first of `wanted` the owner offers, from what it said it offers.
std::optional<SelectionData> readFirstOffered(Conversion& conversion, const QHash<QString, xcb_atom_t>& offered,
                                              const QStringList& wanted, const Limit& limit) {
    for (const QString& type : wanted) {
        const auto it = offered.constFind(type);
        if (it == offered.constEnd()) continue;
        Answer answer = conversion.convert(*it, limit);
        return SelectionData{.type = type,
                             .bytes = answer.value ? std::move(*answer.value) : QByteArray(),
                             .givenUp = !answer.value,
                             .replaced = conversion.replaced(),
                             .tooLarge = answer.tooLarge};
    }
    return std::nullopt;
}

std::optional<SelectionData> readBlocking(const QStringList& wanted, Selection selection, const Limit& limit,
                                          xcb_timestamp_t time) {
    const XcbConnection connection = connectToDisplay();
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection.get();
    Conversion conversion(c, selection, time);
    const auto targets = conversion.convert(conversion.targets(), limit).value;
    if (!targets) return std::nullopt;
    return readFirstOffered(conversion, namesOf(c, *targets), wanted, limit);
}

// XFIXES tells a client of each new owner of a selection; its requests are sent as the library would, without the
// library (its headers are not part of a build's requirements).
xcb_extension_t xfixes{"XFIXES", 0};
constexpr quint8 kQueryVersion = 0;
constexpr quint8 kSelectSelectionInput = 2;
constexpr quint32 kSetSelectionOwnerMask = 1;

struct SelectionNotify {
    quint8 responseType;
    quint8 subtype;
    quint16 sequence;
    xcb_window_t window;
    xcb_window_t owner;
    xcb_atom_t selection;
    xcb_timestamp_t timestamp;
    xcb_timestamp_t selectionTimestamp;
    quint8 pad[8];
};

// Sends one XFIXES request of `body` (its four-byte header included) and answers its sequence number.
unsigned int sendXfixes(xcb_connection_t* connection, quint8 opcode, void* body, size_t length, bool isVoid) {
    const xcb_protocol_request_t request{
        .count = 2, .ext = &xfixes, .opcode = opcode, .isvoid = quint8(isVoid ? 1 : 0)};
    // The library writes the header into the two parts before the ones it is given.
    iovec parts[4];
    parts[2].iov_base = body;
    parts[2].iov_len = length;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = -length & 3;
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &request);
}

// Asks to hear of every new owner of CLIPBOARD; the first event number of XFIXES, or 0 when the server has none.
quint8 hearNewOwners(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xfixes);
    if (!extension || !extension->present) return 0;
    struct {
        quint8 major, minor;
        quint16 length;
        quint32 clientMajor, clientMinor;
    } version{0, 0, 0, 1, 0};
    const unsigned int asked = sendXfixes(connection, kQueryVersion, &version, sizeof version, false);
    xcb_generic_error_t* error = nullptr;
    const XcbReply<void> answer(xcb_wait_for_reply(connection, asked, &error));
    const XcbReply<xcb_generic_error_t> failed(error);
    if (!answer || failed) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    struct {
        quint8 major, minor;
        quint16 length;
        quint32 window, selection, mask;
    } select{0, 0, 0, screen->root, internAtom(connection, "CLIPBOARD"), kSetSelectionOwnerMask};
    const unsigned int selecting = sendXfixes(connection, kSelectSelectionInput, &select, sizeof select, true);
    const XcbReply<xcb_generic_error_t> refused(xcb_request_check(connection, xcb_void_cookie_t{selecting}));
    if (refused || xcb_connection_has_error(connection)) return 0;
    return extension->first_event;
}

} // namespace

// One change heard of: when its owner took the selection, and the reads started then.
struct SelectionReader::Change {
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    QList<QStringList> wanted;
    QList<QFuture<std::optional<SelectionData>>> reads;
};

// Each copy is read as soon as it is made, while the reads of the ones before may still wait on slow owners: a
// read queued behind them would find its own owner gone.
SelectionReader::SelectionReader() { m_workers.setMaxThreadCount(8); }

SelectionReader::~SelectionReader() {
    if (m_watcher.joinable()) {
        const char stop = 1;
        (void)::write(m_stop[1], &stop, 1);
        m_watcher.join();
    }
    for (const int end : m_stop) {
        if (end >= 0) ::close(end);
    }
}

QCoro::Task<std::optional<SelectionData>> SelectionReader::read(QStringList wanted, std::chrono::milliseconds limit,
                                                                Selection selection, Patience patience) {
    if (!isX11Session()) co_return std::nullopt;
    // Asked while a change is told: of the owner that made it.
    const xcb_timestamp_t time = m_current && selection == Selection::clipboard ? m_current->time : XCB_CURRENT_TIME;
    auto promise = std::make_shared<QPromise<std::optional<SelectionData>>>();
    QFuture<std::optional<SelectionData>> future = promise->future();
    promise->start();
    m_workers.start([promise, wanted, selection, bound = Limit(limit, patience, m_longest.load()), time] {
        promise->addResult(readBlocking(wanted, selection, bound, time));
        promise->finish();
    });
    co_return co_await future;
}

void SelectionReader::readOnEachChange(QStringList wanted, std::chrono::milliseconds limit, Patience patience,
                                       std::function<bool(const QByteArray&)> endsReads) {
    const std::lock_guard lock(m_mutex);
    m_eachChange.append(EachChange{
        .wanted = std::move(wanted), .limit = limit, .patience = patience, .endsReads = std::move(endsReads)});
}

void SelectionReader::pauseReadsOnEachChange(bool paused) {
    const std::lock_guard lock(m_mutex);
    m_paused = paused;
}

void SelectionReader::setLongestValue(qint64 bytes) { m_longest.store(bytes); }

std::optional<QFuture<std::optional<SelectionData>>> SelectionReader::readOfChange(const QStringList& wanted) const {
    if (!m_current) return std::nullopt;
    const qsizetype index = m_current->wanted.indexOf(wanted);
    if (index < 0) return std::nullopt;
    return m_current->reads[index];
}

bool SelectionReader::watch(QObject* context, std::function<void()> changed, xcb_connection_t* own) {
    if (m_watcher.joinable() || !own) return false;
    XcbConnection connection = connectToDisplay();
    if (!connection) return false;
    m_notifyEvent = hearNewOwners(connection.get());
    if (m_notifyEvent == 0 || ::pipe2(m_stop, O_CLOEXEC) != 0) return false;
    m_watching = std::move(connection);
    const xcb_setup_t* setup = xcb_get_setup(own);
    m_watcher = std::thread([this, context, changed = std::move(changed), base = setup->resource_id_base,
                             mask = setup->resource_id_mask] { watchLoop(context, changed, base, mask); });
    return true;
}

void SelectionReader::watchLoop(QObject* context, const std::function<void()>& changed, quint32 ownBase,
                                quint32 ownMask) {
    for (;;) {
        while (const Event event{xcb_poll_for_event(m_watching.get())}) {
            if ((event->response_type & 0x7f) != m_notifyEvent) continue;
            const auto& notify = *reinterpret_cast<const SelectionNotify*>(event.get());
            // A selection given up holds nothing to read; one of our own windows holds our own copy.
            if (notify.owner == XCB_NONE || (notify.owner & ~ownMask) == ownBase) continue;
            heard(context, changed, notify.selectionTimestamp);
        }
        if (xcb_connection_has_error(m_watching.get())) return;
        pollfd waits[2] = {{xcb_get_file_descriptor(m_watching.get()), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents != 0) return;
    }
}

void SelectionReader::heard(QObject* context, const std::function<void()>& changed, quint32 time) {
    auto change = std::make_shared<Change>();
    change->time = time;
    QList<EachChange> each;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_paused) each = m_eachChange;
    }
    QList<std::shared_ptr<QPromise<std::optional<SelectionData>>>> promises;
    for (const EachChange& read : each) {
        auto promise = std::make_shared<QPromise<std::optional<SelectionData>>>();
        promise->start();
        change->wanted.append(read.wanted);
        change->reads.append(promise->future());
        promises.append(std::move(promise));
    }
    // One connection and one question of what is offered for all the lists, each list's value then in turn, until
    // one ends them. While paused there are none, and the owner is asked nothing.
    m_workers.start([each, promises, time, mostBytes = m_longest.load()] {
        if (each.isEmpty()) return;
        const XcbConnection connection = connectToDisplay();
        std::optional<QByteArray> targets;
        std::chrono::milliseconds longest{0};
        for (const EachChange& read : each)
            longest = std::max(longest, read.limit);
        std::optional<Conversion> conversion;
        if (connection) {
            conversion.emplace(connection.get(), Selection::clipboard, time);
            targets = conversion->convert(conversion->targets(), Limit(longest, Patience::whole, mostBytes)).value;
        }
        const QHash<QString, xcb_atom_t> offered =
            targets ? namesOf(connection.get(), *targets) : QHash<QString, xcb_atom_t>();
        bool ended = !targets;
        for (qsizetype i = 0; i < each.size(); ++i) {
            std::optional<SelectionData> read;
            if (!ended) {
                read = readFirstOffered(*conversion, offered, each[i].wanted,
                                        Limit(each[i].limit, each[i].patience, mostBytes));
                ended = read && !read->givenUp && each[i].endsReads && each[i].endsReads(read->bytes);
            }
            promises[i]->addResult(std::move(read));
            promises[i]->finish();
        }
    });
    QMetaObject::invokeMethod(
        context,
        [this, change = std::move(change), changed] {
            m_current = change;
            changed();
            m_current.reset();
        },
        Qt::QueuedConnection);
}

} // namespace tesra::platform::linux_host
