#pragma once

#include "support/fake_account/fake_account.h"
#include "support/fake_account/fake_auth.h"
#include "support/fake_account/fault_plan.h"
#include "support/fake_account/http_wire.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QThread>
#include <QWebSocketServer>

#include <atomic>
#include <memory>
#include <optional>
#include <random>

class QTcpSocket;
class QWebSocket;

namespace tesra {
class Clock;
}

namespace tesra::fake {

// The account API on 127.0.0.1 over real HTTP/1.1 (QTcpServer, so an answer can break off mid-body), with
// "/sync/socket" upgrades handed to QWebSocketServer. It keeps one FakeAccount, records every request,
// nudges connected sockets when the account changes (see NudgeMode), and injects faults per route or by a seeded
// plan (an upgrade takes the status faults of its route, "GET /sync/socket", and no others). Every answer carries
// a "Date" of its clock.
// Beside the account it serves the authentication service (FakeAuth) under "/auth/v1" at its root, so the
// auth base is root() and the tokens it issues work on the account at once.
//
// It may run on a thread of its own (ServerThread): the members below are safe to call from any thread,
// except account(), which only the server's own thread may use.
class FakeAccountServer : public QObject {
    Q_OBJECT
public:
    static constexpr auto kToken = "fake-account-token";

    struct Options {
        QString basePath;             // e.g. "/api": every route lies below it
        const Clock* clock = nullptr; // none: the system clock
        bool listen = true;           // false: call listen() later, on the thread that will serve
    };

    // One recorded request; `path` lies below the base path and is still percent-encoded.
    struct Recorded {
        QByteArray method;
        QByteArray path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        qint64 answerBytes = 0; // the answer's body
        int listed = 0;         // entries of the "items" of a page of items, tombstones or AI records answered
        qint64 atMs = 0;        // when it came, by the server's clock

        [[nodiscard]] QString queryValue(const QString& name) const {
            return query.queryItemValue(name, QUrl::FullyDecoded);
        }
    };

    // Who hears of a change. The account API sends its message to every socket of the account, the one of the
    // device that made the change included; a server may leave that one out, and the devices must do with
    // either.
    enum class NudgeMode {
        everyDevice, // every open socket
        othersOnly,  // every open socket but those of the device that made the change ("X-Tesra-Device")
    };

    enum class SocketMode {
        accept, // upgrades are accepted and answered by QWebSocketServer (pings get pongs)
        refuse, // upgrades are answered 403
        silent, // the upgrade completes, then nothing is ever answered, pings included
    };

    FakeAccountServer() : FakeAccountServer(Options{}) {}
    explicit FakeAccountServer(Options options);
    ~FakeAccountServer() override;

    bool listen();
    // Closes the listening socket: new connections are refused until resume(). Open connections stay.
    void pause();
    bool resume();

    [[nodiscard]] QString root() const;    // "http://127.0.0.1:<port>"
    [[nodiscard]] QString baseUrl() const; // root followed by the base path

    // Runs `use` on the account under the server's lock.
    template <typename Fn>
    auto withAccount(Fn&& use) {
        QMutexLocker lock(&m_lock);
        return use(m_account);
    }
    // The account without the lock: only on the server's thread.
    [[nodiscard]] FakeAccount& account() { return m_account; }
    // The same for the authentication service.
    template <typename Fn>
    auto withAuth(Fn&& use) {
        QMutexLocker lock(&m_lock);
        return use(m_auth);
    }
    [[nodiscard]] FakeAuth& auth() { return m_auth; }

    [[nodiscard]] QList<Recorded> requests() const;
    // Requests whose "METHOD /path" matches the regular expression (anchored at both ends); the auth
    // service's paths keep their "/auth/v1".
    [[nodiscard]] QList<Recorded> requestsMatching(const QString& route) const;
    [[nodiscard]] int requestCount() const;
    void clearRequests();
    // Bytes written on the HTTP connections so far (answers, their heads included; not the sockets' messages).
    [[nodiscard]] qint64 bytesAnswered() const { return m_bytesAnswered.load(); }

    void addFault(const QString& route, Fault fault, int times = 1, int after = 0);
    // Sends the answers that `held` faults kept back.
    void releaseHeld();
    void setFaultPlan(std::optional<FaultPlan> plan);
    void clearFaults();

    void setSocketMode(SocketMode mode);
    void setNudgeMode(NudgeMode mode);
    [[nodiscard]] int socketCount() const;
    [[nodiscard]] int nudgesSent() const;
    // Nudges their sockets have not read yet. Each nudge is followed by a ping, and the pong that answers it says
    // the client read everything before it: a test on a manual clock waits for this to reach 0 before it moves
    // time on, as real time would have let the message arrive.
    [[nodiscard]] int nudgesUnread() const;
    // A message on every open socket.
    void nudge();
    // While held, nudges wait until releaseNudges() sends them: a test that moves a manual clock in steps sends
    // them at its step's end, so that whether one comes during a pull pass or after it does not hang on how fast
    // the machine is.
    void holdNudges(bool hold);
    void releaseNudges();
    [[nodiscard]] int nudgesHeld() const;
    // From now on each message to a socket is lost with this chance, drawn by a seeded generator (0: none is).
    void setNudgeLoss(quint64 seed, double ratio);
    // The devices whose sockets were sent the nudge of the account's change of this index (FakeAccount::changes).
    [[nodiscard]] QSet<QString> nudgedFor(qsizetype change) const;
    // Closes every open socket from the server side.
    void dropSockets();

Q_SIGNALS:
    void requestRecorded();
    void socketsChanged();

private:
    struct Connection {
        HttpParser parser;
        bool headSeen = false; // the first request was looked at for an upgrade
        bool dead = false;     // aborted or hung: nothing more is read
    };

    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void serve(QTcpSocket* socket, const HttpRequest& request);
    void upgrade(QTcpSocket* socket, const HttpRequest& request);
    void onWebSocket();
    // The nudge of the changes [firstChange, endChange) of the account's list, to every socket but those of
    // `exceptDevice`.
    void sendNudges(const QString& exceptDevice, qsizetype firstChange = 0, qsizetype endChange = 0);
    void deliverNudges(const QString& exceptDevice, qsizetype firstChange, qsizetype endChange);
    [[nodiscard]] std::optional<Fault> takeFault(const QString& methodAndPath);
    // The status fault of a route rule for an upgrade; other rules and the plan are left as they are.
    [[nodiscard]] std::optional<Fault> takeUpgradeFault(const QString& methodAndPath);
    [[nodiscard]] const Clock& clock() const;
    // `reply` with this server's "Date".
    [[nodiscard]] HttpReply dated(HttpReply reply) const;
    [[nodiscard]] std::optional<QByteArray> pathBelowBase(const QByteArray& rawPath) const;
    Recorded record(const HttpRequest& request, const QByteArray& path);

    Options m_options;
    std::unique_ptr<Clock> m_ownClock;
    QTcpServer m_server;
    QWebSocketServer m_webSockets;
    quint16 m_port = 0;
    QHash<QTcpSocket*, Connection> m_connections;
    QList<QPointer<QWebSocket>> m_sockets;
    QHash<QWebSocket*, QString> m_socketDevices;
    QHash<QWebSocket*, int> m_unreadBySocket; // nudges sent on each socket whose ping was not answered yet
    QStringList m_pendingDevices;             // device ids of upgrades handed on, in order
    QList<QPointer<QTcpSocket>> m_silent;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
    int m_freshCursors = 0; // cursors the freshCursor fault handed out
    std::atomic<qint64> m_bytesAnswered{0};

    mutable QMutex m_lock; // guards what follows
    FakeAccount m_account;
    FakeAuth m_auth;
    QList<Recorded> m_requests;
    QList<FaultRule> m_rules;
    std::optional<FaultDice> m_plan;
    SocketMode m_socketMode = SocketMode::accept;
    NudgeMode m_nudgeMode = NudgeMode::everyDevice;
    int m_nudges = 0;
    int m_nudgesUnread = 0;
    struct HeldNudge {
        QString exceptDevice;
        qsizetype firstChange = 0;
        qsizetype endChange = 0;
    };
    bool m_holdNudges = false;
    QList<HeldNudge> m_heldNudges;
    double m_nudgeLoss = 0;
    std::mt19937_64 m_lossDice{1};
    QHash<qsizetype, QSet<QString>> m_nudgedFor;
};

// A server on a thread of its own, so the work of answering does not count against the caller's event loop
// (benchmarks).
class ServerThread {
public:
    explicit ServerThread(FakeAccountServer::Options options = {});
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    [[nodiscard]] FakeAccountServer& server() { return *m_server; }

private:
    QThread m_thread;
    FakeAccountServer* m_server = nullptr;
};

} // namespace tesra::fake
