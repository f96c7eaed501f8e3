#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::platform {

struct ProcessResult {
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;

    [[nodiscard]] bool succeeded() const { return exitCode == 0; }
    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

// Runs the command-line tools the installer and the shell use, so tests can put a recording fake in their
// place. Never throws.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs `program` with `arguments` (no shell in between) and waits for it to end. Absent when it could not
    // be started or did not exit normally (crashed, killed).
    [[nodiscard]] virtual QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments) = 0;
    // Starts `program` detached from this process (it may outlive us); returns whether it started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

} // namespace tesra::platform
