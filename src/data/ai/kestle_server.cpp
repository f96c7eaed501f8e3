/*
 * Frames a child process's standard input and output into lines. start wires the process signals,
 * writeLine sends a request, and readOutput gathers bytes up to a line break and hands a fitting
 * line to the pending reply. Once m_closed is set, no line is written or read and closed() is not
 * emitted again. close only announces the end; failing the open reply and killing the process is
 * left to shutDown.
 */
#include "data/ai/kestle_server.h"

#include "data/ai/kestle_command.h"
#include "data/ai/pending_reply.h"

#include <QLoggingCategory>
#include <QProcess>

namespace tesra::ai {
namespace {
Q_LOGGING_CATEGORY(lcServer, "tesra.kestle")
} // namespace

KestleServer::KestleServer(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

KestleServer::~KestleServer() { shutDown(QStringLiteral("server stopped")); }

bool KestleServer::start() {
    m_process = new QProcess(this);
    m_process->setProgram(m_program);
    m_process->setArguments(m_arguments);
    // Nobody reads its diagnostics; a pipe left unread would fill up and stall the server.
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, &KestleServer::readOutput);
    connect(m_process, &QProcess::finished, this, [this] {
        // The last answer may still be unread when the process exits, so it is taken before
        // closing.
        readOutput();
        close();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A failed start is already reported by the return value of start.
        if (error != QProcess::FailedToStart && error != QProcess::WriteError) close();
    });
    m_process->start(QIODevice::ReadWrite);
    // fork and exec are quick; waiting for their verdict keeps the request path simple.
    if (!m_process->waitForStarted()) {
        qCWarning(lcServer) << "could not start" << m_program << m_arguments << m_process->errorString();
        m_closed = true;
        return false;
    }
    return true;
}

bool KestleServer::hasOpenReply() const { return m_pending && m_pending->isOpen(); }

bool KestleServer::writeLine(const QByteArray& line) {
    if (m_closed || !m_process || m_process->state() != QProcess::Running) return false;
    const QByteArray framed = line + '\n';
    return m_process->write(framed) == framed.size();
}

void KestleServer::readOutput() {
    if (m_closed || !m_process) return;
    m_buffer += m_process->readAllStandardOutput();
    qsizetype end;
    // Completing a reply can lead back into shutDown, so m_closed is checked before each further
    // line. Bytes after the last line break stay in m_buffer for the next call.
    while (!m_closed && (end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray raw = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const std::optional<QString> line = strictUtf8(raw);
        if (!line) {
            qCWarning(lcServer) << "server wrote output that is not UTF-8:" << m_arguments.join(u' ');
            close();
            return;
        }
        if (line->trimmed().startsWith(u'{') && hasOpenReply()) m_pending->complete(*line);
    }
}

void KestleServer::close() {
    if (m_closed) return;
    m_closed = true;
    Q_EMIT closed();
}

void KestleServer::shutDown(const QString& reason) {
    // Set first, so that nothing set off by failing the reply or killing the process can emit
    // closed().
    m_closed = true;
    if (m_pending) m_pending->fail(reason);
    m_pending.clear();
    if (!m_process) return;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

} // namespace tesra::ai
