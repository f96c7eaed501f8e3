/*
 * Runs a local HTTP and WebSocket server in front of one in-memory account, and can spoil its
 * answers on request. A new connection's first request head is peeked at: an upgrade goes to the
 * WebSocket side, anything else is parsed and passed to serve. There the request is recorded, a
 * fault may be picked, the account or auth handler answers, and stored changes send nudges to
 * connected sockets before the reply is written. Sockets are handled on the server's own thread,
 * while m_lock guards the records, fault rules and counters that other threads read or set.
 */
#include "support/fake_account/fake_account_server.h"

#include "util/json/json_value.h"
#include "util/time/clock.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <utility>

namespace tesra::fake {

namespace {

// Makes a system clock only when the options bring none, and leaves it in `own`, which must
// outlive the returned reference.
const Clock& clockOf(const FakeAccountServer::Options& options, std::unique_ptr<Clock>& own) {
    if (options.clock) return *options.clock;
    own = std::make_unique<SystemClock>();
    return *own;
}

// An empty body becomes a small JSON error, and Retry-After is sent only when the fault sets it.
// The caller adds the Date header.
HttpReply faultReply(const Fault& fault) {
    HttpReply reply{.status = fault.status, .body = fault.body};
    if (reply.body.isEmpty()) reply.body = "{\"error\":\"injected\"}";
    if (!fault.retryAfter.isEmpty()) reply.headers.append({"Retry-After", fault.retryAfter});
    return reply;
}

// The WebSocket handshake proof: the client's key plus the protocol's fixed suffix, hashed with
// SHA-1 and written as base64. The 20-byte digest gives 28 characters, and a conforming client
// rejects the 101 if they differ from its own result.
QByteArray webSocketAccept(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

} // namespace

// Initialisation order matters here, and the member declarations decide it: clockOf reads
// m_options and may fill m_ownClock, so both must exist before m_account, and m_auth must come
// after m_account because it dereferences the clock made there.
FakeAccountServer::FakeAccountServer(Options options)
    : m_options(std::move(options)), m_server(this),
      m_webSockets(QStringLiteral("fake-account"), QWebSocketServer::NonSecureMode, this),
      m_account(clockOf(m_options, m_ownClock)), m_auth(m_options.clock ? *m_options.clock : *m_ownClock, m_account) {
    m_account.acceptToken(QString::fromLatin1(kToken));
    connect(&m_server, &QTcpServer::newConnection, this, &FakeAccountServer::onNewConnection);
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, &FakeAccountServer::onWebSocket);
    if (m_options.listen) listen();
}

// Relies on running in the thread that owns the sockets.
FakeAccountServer::~FakeAccountServer() {
    // Sockets first: their signals must not reach a half-destroyed server.
    for (QTcpSocket* socket : m_connections.keys()) {
        socket->disconnect(this);
        delete socket;
    }
    for (const auto& socket : m_sockets) {
        if (socket) {
            socket->disconnect(this);
            delete socket.data();
        }
    }
    // A silent socket also stays in m_connections, so the first loop has normally deleted it
    // already. Its QPointer is then null and this delete does nothing.
    for (const auto& socket : m_silent)
        delete socket.data();
}

// Keeps the port it got, so a later call asks for the same one and addresses already handed out by
// root() stay valid after pause and resume. Returns false if the port cannot be bound.
bool FakeAccountServer::listen() {
    if (!m_server.listen(QHostAddress::LocalHost, m_port)) return false;
    m_port = m_server.serverPort();
    return true;
}

// Stops accepting connections only; those already open go on being served.
void FakeAccountServer::pause() { m_server.close(); }

bool FakeAccountServer::resume() { return listen(); }

QString FakeAccountServer::root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

QString FakeAccountServer::baseUrl() const { return root() + m_options.basePath; }

// Hands out a copy, so the caller can walk it while further requests are being recorded.
QList<FakeAccountServer::Recorded> FakeAccountServer::requests() const {
    QMutexLocker lock(&m_lock);
    return m_requests;
}

// The pattern must match the whole of "METHOD path", with the path as recorded below the base
// path: "GET /ai" does not find "GET /ai/claim". Matching runs on the copy from requests(),
// without holding the lock.
QList<FakeAccountServer::Recorded> FakeAccountServer::requestsMatching(const QString& route) const {
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(route));
    QList<Recorded> out;
    for (const Recorded& request : requests()) {
        if (pattern.match(QString::fromLatin1(request.method + ' ' + request.path)).hasMatch()) out << request;
    }
    return out;
}

int FakeAccountServer::requestCount() const {
    QMutexLocker lock(&m_lock);
    return int(m_requests.size());
}

void FakeAccountServer::clearRequests() {
    QMutexLocker lock(&m_lock);
    m_requests.clear();
}

// `after` matching requests pass before the rule takes effect, and `times` is how often it then
// fires, with 0 for no end. The route must match the whole "METHOD path".
void FakeAccountServer::addFault(const QString& route, Fault fault, int times, int after) {
    QMutexLocker lock(&m_lock);
    m_rules.append({QRegularExpression(QRegularExpression::anchoredPattern(route)), std::move(fault), times, after});
}

// Called from another thread, this only queues the work and returns before anything is written; on
// the server's own thread it runs at once. The list is emptied before writing, so an answer goes
// out no more than once, and clients that left meanwhile are skipped through their null QPointer.
void FakeAccountServer::releaseHeld() {
    QMetaObject::invokeMethod(this, [this] {
        for (const auto& [socket, bytes] : std::exchange(m_held, {})) {
            if (socket) socket->write(bytes);
        }
    });
}

// None removes the plan but leaves the rules from addFault in force.
void FakeAccountServer::setFaultPlan(std::optional<FaultPlan> plan) {
    QMutexLocker lock(&m_lock);
    m_plan.reset();
    if (plan) m_plan.emplace(std::move(*plan));
}

void FakeAccountServer::clearFaults() {
    QMutexLocker lock(&m_lock);
    m_rules.clear();
    m_plan.reset();
}

void FakeAccountServer::setSocketMode(SocketMode mode) {
    QMutexLocker lock(&m_lock);
    m_socketMode = mode;
}

void FakeAccountServer::setNudgeMode(NudgeMode mode) {
    QMutexLocker lock(&m_lock);
    m_nudgeMode = mode;
}

// Counts sockets in silent mode too. Entries whose socket was deleted are null and add nothing.
int FakeAccountServer::socketCount() const {
    QMutexLocker lock(&m_lock);
    int open = 0;
    for (const auto& socket : m_sockets)
        open += socket ? 1 : 0;
    for (const auto& socket : m_silent)
        open += socket ? 1 : 0;
    return open;
}

int FakeAccountServer::nudgesSent() const {
    QMutexLocker lock(&m_lock);
    return m_nudges;
}

int FakeAccountServer::nudgesUnread() const {
    QMutexLocker lock(&m_lock);
    return m_nudgesUnread;
}

void FakeAccountServer::nudge() {
    QMetaObject::invokeMethod(this, [this] { sendNudges(QString()); });
}

void FakeAccountServer::dropSockets() {
    QMetaObject::invokeMethod(this, [this] {
        for (const auto& socket : m_sockets) {
            if (socket) socket->abort();
        }
        for (const auto& socket : m_silent) {
            if (socket) socket->abort();
        }
    });
}

// The caller must hold m_lock. Rules are tried in the order they were added, and the first one
// ready to fire wins; the plan is rolled only when none does.
std::optional<Fault> FakeAccountServer::takeFault(const QString& methodAndPath) {
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        FaultRule& rule = m_rules[i];
        if (!rule.route.match(methodAndPath).hasMatch()) continue;
        // With after = 2 and times = 1, the first two matching requests reduce `after` to 0 and
        // move on to later rules, the third gets the fault and the rule is removed.
        if (rule.after > 0) {
            --rule.after;
            continue;
        }
        // Copied before the removal below, which would leave `rule` dangling.
        Fault fault = rule.fault;
        if (rule.times > 0 && --rule.times == 0) m_rules.removeAt(i);
        return fault;
    }
    if (m_plan) return m_plan->roll(methodAndPath);
    return std::nullopt;
}

// Works as takeFault but considers only status faults, the one kind that can be sent as a refused
// handshake. Rules of other kinds keep their `after` and `times` untouched, and the plan is not
// rolled. The caller must hold m_lock.
std::optional<Fault> FakeAccountServer::takeUpgradeFault(const QString& methodAndPath) {
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        FaultRule& rule = m_rules[i];
        if (rule.fault.kind != FaultKind::status || !rule.route.match(methodAndPath).hasMatch()) continue;
        if (rule.after > 0) {
            --rule.after;
            continue;
        }
        Fault fault = rule.fault;
        if (rule.times > 0 && --rule.times == 0) m_rules.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

const Clock& FakeAccountServer::clock() const {
    if (m_options.clock) return *m_options.clock;
    return *m_ownClock;
}

// Takes the time from the account's clock, so a client that reads server time from this header
// agrees with the clock that judges token expiry.
HttpReply FakeAccountServer::dated(HttpReply reply) const {
    reply.headers.append({"Date", httpDate(clock().nowMs())});
    return reply;
}

// Strips the base path, or gives none for a path outside it. With base "/api", "/api/ai" becomes
// "/ai" and "/api" becomes empty, while "/apix" is refused because the base must be followed by a
// slash.
std::optional<QByteArray> FakeAccountServer::pathBelowBase(const QByteArray& rawPath) const {
    const QByteArray base = m_options.basePath.toUtf8();
    if (base.isEmpty()) return rawPath;
    if (rawPath != base && !rawPath.startsWith(base + '/')) return std::nullopt;
    return rawPath.mid(base.size());
}

// The caller must hold m_lock; serve relies on that to find its own entry last in the list.
FakeAccountServer::Recorded FakeAccountServer::record(const HttpRequest& request, const QByteArray& path) {
    Recorded recorded{.method = request.method,
                      .path = path,
                      .query = request.query(),
                      .headers = request.headers,
                      .body = request.body,
                      .atMs = clock().nowMs()};
    m_requests.append(recorded);
    return recorded;
}

void FakeAccountServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
            if (m_connections.contains(socket)) m_bytesAnswered += bytes;
        });
        // deleteLater, not delete: this can run inside abort(), called from serve, while
        // onReadable further up the stack is still using the socket.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeAccountServer::onReadable(QTcpSocket* socket) {
    auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    // A dead connection gets no more answers. Its input is still drained so that it does not pile
    // up.
    if (found->dead) {
        socket->readAll();
        return;
    }
    if (!found->headSeen) {
        // Look at the first request without consuming it: an upgrade is handed on untouched.
        const QByteArray peeked = socket->peek(socket->bytesAvailable());
        // The head is not complete yet. The bytes stay in the socket, so the next readyRead peeks
        // from the start again.
        if (!peeked.contains("\r\n\r\n")) return;
        // Set once per connection, so only its first request can become a WebSocket.
        found->headSeen = true;
        if (const auto head = parseHead(peeked); head && head->isWebSocketUpgrade()) {
            upgrade(socket, *head);
            return;
        }
    }
    found->parser.feed(socket->readAll());
    HttpRequest request;
    for (;;) {
        // Looked up anew on each round, because serving the previous request may have removed the
        // entry or marked it dead. The loop itself answers several requests that arrived in one
        // read.
        found = m_connections.find(socket);
        if (found == m_connections.end() || found->dead) return;
        const HttpParser::State state = found->parser.next(request);
        if (state == HttpParser::State::incomplete) return;
        // After a parse error there is no telling where the next request starts, so the connection
        // ends with this reply.
        if (state == HttpParser::State::invalid) {
            socket->write(HttpReply{.status = 400, .body = "{\"error\":\"bad_request\"}"}.serialize(true));
            socket->disconnectFromHost();
            found->dead = true;
            return;
        }
        serve(socket, request);
    }
}

// Answers one parsed request. The account acts first and the fault then decides what the client
// sees, so a change can be stored, and nudged to other devices, although its sender gets a broken
// reply or none.
void FakeAccountServer::serve(QTcpSocket* socket, const HttpRequest& request) {
    const QByteArray rawPath = request.rawPath();
    static constexpr QByteArrayView kAuthPrefix = "/auth/v1/";
    const bool toAuth = rawPath.startsWith(kAuthPrefix);
    const auto below = toAuth ? std::optional(rawPath) : pathBelowBase(rawPath);
    const bool close = request.wantsClose();
    std::optional<Fault> fault;
    // Stays as it is when the path lies outside both the base path and the auth prefix.
    FakeAccount::Answer answer{.reply = {.status = 404, .body = "{\"error\":\"not_found\"}"}};
    qsizetype firstChange = 0;
    qsizetype endChange = 0;
    {
        QMutexLocker lock(&m_lock);
        record(request, below.value_or(rawPath));
        firstChange = m_account.changes().size();
        if (below) {
            fault = takeFault(QString::fromLatin1(request.method + ' ' + *below));
            // Some faults keep the request from reaching the account at all; carriedOut() tells
            // which do not.
            const bool served = !fault || fault->carriedOut();
            // The prefix is cut without its last slash, so "/auth/v1/token" reaches the auth
            // handler as "/token".
            if (served && toAuth)
                answer = {.reply = m_auth.handle(request, rawPath.mid(kAuthPrefix.size() - 1))};
            else if (served)
                answer = m_account.handle(request, pathSegments(*below), root());
        }
        // Changes made by this request are those from firstChange up to, but not including,
        // endChange: a list growing from 4 to 5 entries gives just index 4. Both sizes are read
        // under one lock, so no other request's change slips in.
        endChange = m_account.changes().size();
        Recorded& recorded = m_requests.last();
        // Measured on the account's answer, before a fault cuts or replaces it.
        recorded.answerBytes = answer.reply.body.size();
        if (answer.reply.status == 200 && request.method == "GET" &&
            (recorded.path == "/tesras" || recorded.path == "/tombstones" || recorded.path == "/ai")) {
            if (const auto page = json::tryParse(answer.reply.body); page && page->isObject())
                recorded.listed = int(page->toObject().value(QStringLiteral("items")).toArray().size());
        }
    }
    answer.reply = dated(std::move(answer.reply));
    // Emitted with the lock released, so a directly connected slot can call requests() without
    // blocking on it.
    Q_EMIT requestRecorded();
    if (answer.changed) {
        bool othersOnly = false;
        {
            QMutexLocker lock(&m_lock);
            othersOnly = m_nudgeMode == NudgeMode::othersOnly;
        }
        sendNudges(othersOnly ? QString::fromUtf8(request.header("x-tesra-device")) : QString(), firstChange,
                   endChange);
    }

    auto markDead = [this, socket] {
        if (auto it = m_connections.find(socket); it != m_connections.end()) it->dead = true;
    };
    if (!fault) {
        socket->write(answer.reply.serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    }
    switch (fault->kind) {
    case FaultKind::status:
        socket->write(dated(faultReply(*fault)).serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    case FaultKind::dropBefore:
        markDead();
        socket->abort();
        return;
    // Announces the full length but sends half: an empty body becomes 64 spaces, of which 32 go
    // out. flush() comes before abort() because abort() throws away whatever is still buffered.
    case FaultKind::dropMidBody: {
        QByteArray body = answer.reply.body;
        if (body.size() < 2) body = QByteArray(64, ' ');
        markDead();
        socket->write(answer.reply.head(body.size(), false) + body.left(body.size() / 2));
        socket->flush();
        socket->abort();
        return;
    }
    case FaultKind::slow: {
        const QByteArray bytes = answer.reply.serialize(close);
        // The client may be gone before the timer fires, and the QPointer is null by then.
        QPointer<QTcpSocket> later(socket);
        QTimer::singleShot(fault->delay, this, [later, bytes, close] {
            if (!later) return;
            later->write(bytes);
            if (close) later->disconnectFromHost();
        });
        return;
    }
    // The connection stays open without a reply, and whatever the client sends next is discarded.
    case FaultKind::hang:
        markDead();
        return;
    // Unlike dropMidBody, the reply is built from the halved body and the connection is not cut
    // off in the middle.
    case FaultKind::truncatedBody: {
        HttpReply cut = answer.reply;
        cut.body = cut.body.left(cut.body.size() / 2);
        socket->write(cut.serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    }
    case FaultKind::malformedBody:
        socket->write(dated(HttpReply{.status = 200, .body = "<html>gateway says hello"}).serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    // Serialised now, so releaseHeld later sends the answer as it stood when the request was
    // served.
    case FaultKind::held:
        m_held.append({QPointer<QTcpSocket>(socket), answer.reply.serialize(close)});
        return;
    case FaultKind::redirect:
        socket->write(dated(HttpReply{.status = 302, .body = {}, .location = fault->location}).serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    // An empty page with a cursor not seen before ("fresh-0", then "fresh-1"), so a client that
    // pages until the cursor runs out gets no end from these replies.
    case FaultKind::freshCursor: {
        const QByteArray next = "fresh-" + QByteArray::number(m_freshCursors++);
        socket->write(dated(HttpReply{.status = 200, .body = "{\"items\":[],\"next_cursor\":\"" + next + "\"}"})
                          .serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    }
    // Sends the request's own cursor back as the next one, so a client that follows it asks for
    // the same page again. A first page, requested without a cursor, passes unaltered.
    case FaultKind::staleCursor: {
        HttpReply stale = answer.reply;
        const auto page = json::tryParse(QString::fromUtf8(stale.body));
        if (page && page->isObject() && request.hasQuery(QStringLiteral("cursor"))) {
            json::Object body = page->toObject();
            body.set(QStringLiteral("next_cursor"), request.queryValue(QStringLiteral("cursor")));
            stale.body = json::writeUtf8(body);
        }
        socket->write(stale.serialize(close));
        if (close) socket->disconnectFromHost();
        return;
    }
    }
}

// Decides on a handshake whose bytes are still unread in the socket. Refusals are checked in a
// fixed order: path, injected fault, token, then socket mode, so a bad token is answered 401 even
// in refuse mode. Refused attempts are recorded as well.
void FakeAccountServer::upgrade(QTcpSocket* socket, const HttpRequest& request) {
    const auto below = pathBelowBase(request.rawPath());
    std::optional<HttpReply> refusal;
    SocketMode mode = SocketMode::accept;
    {
        QMutexLocker lock(&m_lock);
        record(request, below.value_or(request.rawPath()));
        mode = m_socketMode;
        if (!below || *below != "/sync/socket")
            refusal = HttpReply{.status = 404, .body = "{\"error\":\"not_found\"}"};
        else if (const auto fault = takeUpgradeFault(QStringLiteral("GET /sync/socket")))
            refusal = faultReply(*fault);
        else if (auto denied = m_account.authorize(request))
            refusal = denied;
        else if (mode == SocketMode::refuse)
            refusal = HttpReply{.status = 403, .body = "{\"error\":\"refused\"}"};
    }
    Q_EMIT requestRecorded();
    if (refusal) {
        // The head was only peeked at, so it has to be consumed before the connection is answered
        // here.
        socket->readAll();
        socket->write(dated(std::move(*refusal)).serialize(true));
        socket->disconnectFromHost();
        m_connections[socket].dead = true;
        return;
    }
    if (mode == SocketMode::silent) {
        // Completes the handshake itself and then answers nothing, pings included.
        socket->readAll();
        // Left in m_connections and marked dead, so onReadable swallows later frames and the
        // disconnect handler still cleans up.
        m_connections[socket].dead = true;
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      webSocketAccept(request.header("sec-websocket-key")) + "\r\n\r\n");
        {
            QMutexLocker lock(&m_lock);
            m_silent.append(QPointer<QTcpSocket>(socket));
        }
        Q_EMIT socketsChanged();
        return;
    }
    // From here the WebSocket server reads the handshake itself. Without dropping the entry and
    // the signal connections, onReadable would compete for the bytes and the disconnect handler
    // would delete the socket; without clearing the parent, m_server would still own it.
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->setParent(nullptr);
    // Queued before the handover so that onWebSocket finds it: devices are matched to WebSockets
    // by order alone.
    m_pendingDevices.append(QString::fromUtf8(request.header("x-tesra-device")));
    m_webSockets.handleConnection(socket);
}

void FakeAccountServer::onWebSocket() {
    while (QWebSocket* socket = m_webSockets.nextPendingConnection()) {
        m_socketDevices.insert(socket, m_pendingDevices.isEmpty() ? QString() : m_pendingDevices.takeFirst());
        {
            QMutexLocker lock(&m_lock);
            m_sockets.append(QPointer<QWebSocket>(socket));
        }
        // Pongs come back in the order of the pings, each after the nudge sent before its ping was read.
        connect(socket, &QWebSocket::pong, this, [this, socket] {
            const auto unread = m_unreadBySocket.find(socket);
            // A pong without an outstanding nudge must not push the counts below zero.
            if (unread == m_unreadBySocket.end() || *unread == 0) return;
            --*unread;
            QMutexLocker lock(&m_lock);
            --m_nudgesUnread;
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_socketDevices.remove(socket);
            // With three nudges sent and two pongs received, this takes the remaining 1 off the
            // total. A socket that was never nudged gives 0.
            const int unread = m_unreadBySocket.take(socket);
            {
                QMutexLocker lock(&m_lock);
                m_sockets.removeAll(QPointer<QWebSocket>(socket));
                // A closed socket reads nothing more: what it missed is no longer on its way.
                m_nudgesUnread -= unread;
            }
            socket->deleteLater();
            Q_EMIT socketsChanged();
        });
        Q_EMIT socketsChanged();
    }
}

// While nudges are held, only the arguments are queued. The lock is released before delivery
// because deliverNudges takes it itself.
void FakeAccountServer::sendNudges(const QString& exceptDevice, qsizetype firstChange, qsizetype endChange) {
    {
        QMutexLocker lock(&m_lock);
        if (m_holdNudges) {
            m_heldNudges.append({.exceptDevice = exceptDevice, .firstChange = firstChange, .endChange = endChange});
            return;
        }
    }
    deliverNudges(exceptDevice, firstChange, endChange);
}

// Sends one message and one ping to each open socket, except those of `exceptDevice`; an empty
// name excludes nobody. The ping's pong later shows that the nudge was read.
void FakeAccountServer::deliverNudges(const QString& exceptDevice, qsizetype firstChange, qsizetype endChange) {
    int sent = 0;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (const auto& socket : m_sockets) {
        if (!socket) continue;
        const QString device = m_socketDevices.value(socket.data());
        if (!exceptDevice.isEmpty() && device == exceptDevice) continue;
        // A ratio of 0.25 loses about a quarter. A lost nudge is not counted as sent or unread,
        // nor noted for its changes.
        if (m_nudgeLoss > 0 && chance(m_lossDice) < m_nudgeLoss) continue;
        socket->sendTextMessage(QStringLiteral("{\"type\":\"changed\"}"));
        socket->ping();
        ++m_unreadBySocket[socket.data()];
        ++sent;
        // Released at the end of each round, which lets the lock after the loop be taken.
        QMutexLocker lock(&m_lock);
        for (qsizetype change = firstChange; change < endChange; ++change)
            m_nudgedFor[change].insert(device);
    }
    QMutexLocker lock(&m_lock);
    m_nudges += sent;
    m_nudgesUnread += sent;
}

// Switching the hold off does not send what was queued; releaseNudges does that.
void FakeAccountServer::holdNudges(bool hold) {
    QMutexLocker lock(&m_lock);
    m_holdNudges = hold;
}

// Delivers the queued nudges even while the hold is still on, and leaves the hold as it is. They
// go to the sockets open now, not to those open when the change was made.
void FakeAccountServer::releaseNudges() {
    QList<HeldNudge> held;
    {
        QMutexLocker lock(&m_lock);
        held = std::exchange(m_heldNudges, {});
    }
    for (const HeldNudge& nudge : held)
        deliverNudges(nudge.exceptDevice, nudge.firstChange, nudge.endChange);
}

int FakeAccountServer::nudgesHeld() const {
    QMutexLocker lock(&m_lock);
    return int(m_heldNudges.size());
}

// The same seed with the same sequence of sends loses the same nudges.
void FakeAccountServer::setNudgeLoss(quint64 seed, double ratio) {
    m_lossDice.seed(seed);
    m_nudgeLoss = ratio;
}

// `change` is an index into the account's changes(). The set is empty when no device was nudged
// for it.
QSet<QString> FakeAccountServer::nudgedFor(qsizetype change) const {
    QMutexLocker lock(&m_lock);
    return m_nudgedFor.value(change);
}

ServerThread::ServerThread(FakeAccountServer::Options options) {
    // The constructor runs on the calling thread, so listening waits until the server has moved to
    // its own. moveToThread takes the child TCP and WebSocket servers along.
    options.listen = false;
    m_server = new FakeAccountServer(std::move(options));
    m_server->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the listen attempt is over, so the port is known once the constructor returns.
    QMetaObject::invokeMethod(
        m_server, [server = m_server] { server->listen(); }, Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread() {
    // The sockets must be deleted in their own thread, and its event loop must still be running to
    // do it, hence before quit(). Calling this from that same thread would deadlock.
    QMetaObject::invokeMethod(
        m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace tesra::fake
