#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::ai {

// What a one-shot kestle run printed and how it ended.
struct KestleOutput {
    int exitCode = 0;
    std::optional<QString> text; // none when standard output was not valid UTF-8

    // Exit code 0 and readable output.
    [[nodiscard]] bool succeeded() const { return exitCode == 0 && text.has_value(); }
};

// Runs kestle once with `arguments` (an argv list, never through a shell), writes `input` to its standard
// input when given and then closes it, and waits for the exit however long it takes (model downloads run
// for minutes). Standard error is discarded. None when it could not start or did not exit normally.
[[nodiscard]] QCoro::Task<std::optional<KestleOutput>> runKestle(QString program, QStringList arguments,
                                                                 std::optional<QByteArray> input = std::nullopt);

// The first line that begins with "{" once trimmed, decoded; none when there is no such line or it does not
// decode. kestle may print progress lines before its answer.
[[nodiscard]] std::optional<json::Value> firstJsonLine(const QString& output);

// Decodes UTF-8 strictly: none when any byte sequence is invalid.
[[nodiscard]] std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace tesra::ai
