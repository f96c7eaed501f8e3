#pragma once

#include "platform/process/process_runner.h"

namespace tesra::platform {

// ProcessRunner on QProcess, on the calling thread's event loop.
class QProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace tesra::platform
