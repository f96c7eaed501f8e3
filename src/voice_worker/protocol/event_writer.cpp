/*
 * Turns an event name and its fields into one line of wire JSON and hands it, newline included, to
 * a sink; standardOutput supplies a sink that writes to the descriptor itself.
 */
#include "voice_worker/protocol/event_writer.h"

#include "voice_worker/protocol/wire_json.h"

#include <cerrno>
#include <unistd.h>

namespace tesra::voice {

EventWriter EventWriter::standardOutput() {
    return EventWriter([](const QByteArray& line) {
        const char* data = line.constData();
        qsizetype left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return; // the app went away; nothing is left to tell
            data += n;
            left -= n;
        }
    });
}

void EventWriter::emit(const QString& event, const json::Object& fields) {
    json::Object line{{QStringLiteral("event"), event}};
    for (const auto& [key, value] : fields.entries())
        line.set(key, value);
    QByteArray bytes = writeWireJson(line);
    bytes.append('\n');
    // The line is complete before the lock is taken, so threads wait on each other only while the
    // sink runs.
    const std::lock_guard guard(m_lock);
    m_sink(bytes);
}

} // namespace tesra::voice
