/*
 * Stands in for starting programs: both ways of running one record the call first, then take their
 * result from the script stored under the program's name. A script runs synchronously within the
 * call, so its side effects are done before the result is handed back.
 */
#include "platform/fake/fake_process_runner.h"

namespace tesra::platform {

void FakeProcessRunner::exitWith(const QString& program, int exitCode) {
    script(program, [exitCode](const QStringList&) { return ProcessResult{.exitCode = exitCode}; });
}

void FakeProcessRunner::failToStart(const QString& program) {
    script(program, [](const QStringList&) { return std::nullopt; });
}

QList<FakeProcessRunner::Call> FakeProcessRunner::callsTo(const QString& program) const {
    QList<Call> found;
    for (const Call& call : m_calls) {
        if (call.program == program) found.append(call);
    }
    return found;
}

std::optional<ProcessResult> FakeProcessRunner::answer(const QString& program, const QStringList& arguments) {
    const auto it = m_scripts.constFind(program);
    return it == m_scripts.cend() ? std::optional(ProcessResult{}) : (*it)(arguments);
}

QCoro::Task<std::optional<ProcessResult>> FakeProcessRunner::run(QString program, QStringList arguments) {
    m_calls.append(Call{.program = program, .arguments = arguments});
    co_return answer(program, arguments);
}

bool FakeProcessRunner::startDetached(const QString& program, const QStringList& arguments) {
    m_calls.append(Call{.program = program, .arguments = arguments, .detached = true});
    // Only an absent result means the start failed; a program scripted to exit with 1 still counts
    // as started.
    return answer(program, arguments).has_value();
}

} // namespace tesra::platform
