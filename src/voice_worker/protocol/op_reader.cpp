/*
 * Turns a descriptor's bytes into parsed JSON values on a detached thread: LineSource cuts lines,
 * run parses and queues them, and the first line it cannot accept ends the loop.
 */
#include "voice_worker/protocol/op_reader.h"

#include <cerrno>
#include <thread>
#include <unistd.h>

namespace tesra::voice {

namespace {
constexpr std::chrono::seconds kPutWait{2};
} // namespace

QByteArray OpReader::LineSource::readLine(qsizetype limit) {
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n');
        if (newline >= 0 && newline < limit) {
            QByteArray line = m_buffer.left(newline + 1);
            m_buffer.remove(0, newline + 1);
            return line;
        }
        // With no newline inside the limit, hands out the first limit bytes, or at end of input
        // whatever is left.
        if (m_buffer.size() >= limit || m_ended) {
            QByteArray line = m_buffer.left(limit);
            m_buffer.remove(0, line.size());
            return line;
        }
        char chunk[65536];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            m_ended = true;
        else
            m_buffer.append(chunk, n);
    }
}

void OpReader::run(LineSource& lines, OpChannel& channel) {
    for (;;) {
        // Asking for one byte beyond kMaxLine exposes an overlong line: 262144 bytes pass, 262145
        // stop the reader.
        const QByteArray line = lines.readLine(kMaxLine + 1);
        if (line.isEmpty() || line.size() > kMaxLine) break;
        // An empty line does not parse either, and stops the reader like any other malformed line.
        std::optional<json::Value> value = json::tryParse(line);
        if (!value) break;
        if (!channel.ops.put(std::move(*value), kPutWait)) break;
    }
    // Set after the last put, so operations may still be queued when the flag reads true.
    channel.quit = true;
}

void OpReader::start(int fd, std::shared_ptr<OpChannel> channel) {
    std::thread([fd, channel = std::move(channel)] {
        LineSource lines(fd);
        run(lines, *channel);
    }).detach();
}

} // namespace tesra::voice
