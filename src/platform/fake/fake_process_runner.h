#pragma once

#include "platform/process/process_runner.h"

#include <QHash>
#include <QList>

#include <functional>

namespace tesra::platform {

// A ProcessRunner for tests: records every command and answers what the test scripted per program. A
// program without a script exits 0 with no output. A script may also act (create the folder a copy tool
// would create) before it answers.
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        bool detached = false;
        friend bool operator==(const Call&, const Call&) = default;
    };
    using Script = std::function<std::optional<ProcessResult>(const QStringList& arguments)>;

    void script(const QString& program, Script answer) { m_scripts.insert(program, std::move(answer)); }
    // Every run of `program` ends with `exitCode`.
    void exitWith(const QString& program, int exitCode);
    // `program` cannot be started (missing tool).
    void failToStart(const QString& program);

    [[nodiscard]] const QList<Call>& calls() const { return m_calls; }
    [[nodiscard]] QList<Call> callsTo(const QString& program) const;

    QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;

private:
    std::optional<ProcessResult> answer(const QString& program, const QStringList& arguments);

    QHash<QString, Script> m_scripts;
    QList<Call> m_calls;
};

} // namespace tesra::platform
