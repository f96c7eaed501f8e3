#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QObject;

namespace tesra {
class TimerSource;
}

namespace tesra::ai {

// What a one-shot kestle run printed and how it ended.
struct KestleOutput {
    int exitCode = 0;
    std::optional<QString> text; // none when standard output was not valid UTF-8

    // Exit code 0 and readable output.
    [[nodiscard]] bool succeeded() const { return exitCode == 0 && text.has_value(); }
};

// How one run of kestle is bounded: killed when it has not exited within `timeLimit` (a hung program must
// not hold up its caller for good), and a child of `owner`, so the owner going away kills it.
struct KestleRunLimits {
    TimerSource& timers;
    std::chrono::milliseconds timeLimit;
    QObject* owner = nullptr;
};

// Runs kestle once with `arguments` (an argv list, never through a shell), writes `input` to its standard
// input when given and then closes it, and waits for the exit. Standard error is discarded. None when it could
// not start, did not exit normally or ran out of time. When `owner` is destroyed first, the run never resumes.
[[nodiscard]] QCoro::Task<std::optional<KestleOutput>>
runKestle(QString program, QStringList arguments, std::optional<QByteArray> input, KestleRunLimits limits);

// The first line that begins with "{" once trimmed, decoded; none when there is no such line or it does not
// decode. kestle may print progress lines before its answer.
[[nodiscard]] std::optional<json::Value> firstJsonLine(const QString& output);

// Decodes UTF-8 strictly: none when any byte sequence is invalid.
[[nodiscard]] std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace tesra::ai
