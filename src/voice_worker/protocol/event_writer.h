#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

namespace tesra::voice {

// Writes the worker's event lines. Each line is built whole and handed to the sink under one lock, so lines
// from different threads never interleave; the standard-output sink writes straight to the file descriptor,
// so nothing waits in a buffer.
class EventWriter {
public:
    using Sink = std::function<void(const QByteArray& line)>;

    explicit EventWriter(Sink sink) : m_sink(std::move(sink)) {}
    // Writes to file descriptor 1, retrying short writes.
    [[nodiscard]] static EventWriter standardOutput();

    // {"event": name, then the fields in their order}, then "\n".
    void emit(const QString& event, const json::Object& fields = {});

private:
    Sink m_sink;
    std::mutex m_lock;
};

} // namespace tesra::voice
