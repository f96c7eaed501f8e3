#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace tesra::app {

// The hand-over between starts of one data folder. Linux starts a new process for every launch, so a later start
// hands its arguments (a "tesra:" link, or nothing) to the running one over a local socket and ends; the running
// one shows its window or passes the link on. The socket lies in the user's runtime folder and only its owner may
// connect. Which start runs is the data folder's lock's to say (DataFolderClaim), not the socket's: a start with
// another runtime folder finds no socket.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    // A request is one line: the arguments as a JSON array of texts. Longer lines are refused.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // The socket of the application that keeps its data in `dataDir`, inside `runtimeDir`.
    [[nodiscard]] static QString socketPathFor(const QString& dataDir, const QString& runtimeDir);
    // The user's runtime folder (XDG_RUNTIME_DIR, else a private folder Qt makes).
    [[nodiscard]] static QString runtimeDir();

    // True when `arguments` make a request the running application takes (a "tesra:" link can be made longer).
    [[nodiscard]] static bool fits(const QStringList& arguments);

    enum class HandOver {
        confirmed,   // the running application took the arguments
        unconfirmed, // it took the connection but did not confirm in time (busy); the request waits for it there
        unreachable, // nothing listens at the socket
    };
    // Hands `arguments` to the application listening at `socketPath`.
    [[nodiscard]] static HandOver tryHandOver(const QString& socketPath, const QStringList& arguments,
                                              int timeoutMs = 3000);
    // True once the running application confirmed them.
    [[nodiscard]] static bool handOver(const QString& socketPath, const QStringList& arguments, int timeoutMs = 3000);

    // Listens at `socketPath`, replacing a socket file that nobody listens on any more. False when another
    // process listens there or the socket cannot be made.
    bool listen(const QString& socketPath);

signals:
    // A later start's arguments.
    void received(const QStringList& arguments);

private:
    void onConnection();

    std::unique_ptr<QLocalServer> m_server;
};

} // namespace tesra::app
