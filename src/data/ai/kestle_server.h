#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

QT_FORWARD_DECLARE_CLASS(QProcess)

namespace tesra::ai {

class PendingReply;

// One long-lived kestle process that reads one request per line and answers with one JSON object per line.
// It only moves lines: which request a reply belongs to is the pending reply it was given.
class KestleServer final : public QObject {
    Q_OBJECT
public:
    KestleServer(QString program, QStringList arguments);
    // Kills the process; an open pending reply fails.
    ~KestleServer() override;

    // Starts the process; false when it could not be started.
    [[nodiscard]] bool start();
    [[nodiscard]] const QStringList& arguments() const { return m_arguments; }

    // The next line that begins with "{" settles `reply`; lines that arrive while no reply is open are
    // dropped, so a late or unasked line can never answer a later request.
    void expectReply(PendingReply* reply) { m_pending = reply; }
    [[nodiscard]] bool hasOpenReply() const;
    // Writes `line` and a line break; false when the process cannot take it.
    [[nodiscard]] bool writeLine(const QByteArray& line);

    // Stops listening, fails the open reply with `reason` and kills the process.
    void shutDown(const QString& reason);

Q_SIGNALS:
    // Standard output ended or broke (including output that is not UTF-8). Emitted once.
    void closed();

private:
    void readOutput();
    void close();

    QString m_program;
    QStringList m_arguments;
    QProcess* m_process = nullptr; // a child of this object
    QByteArray m_buffer;
    QPointer<PendingReply> m_pending;
    bool m_closed = false;
};

} // namespace tesra::ai
