#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace tesra::app {

// One running application per data folder. Linux starts a new process for every launch, so a second start
// hands its arguments (a "tesra:" link, or nothing) to the running one over a local socket and ends; the
// running one shows its window or passes the link on. The socket lies in the user's runtime folder and only
// its owner may connect.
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

    // Hands `arguments` to the application listening at `socketPath`; true once it confirmed them.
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
