#pragma once

#include "util/json/json_value.h"
#include "voice_worker/protocol/bounded_queue.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <optional>

namespace tesra::voice {

// What the reader thread shares with the serve loop. Held through a shared pointer: the reader may still be
// blocked in a read on input the app keeps open when the loop has long left, and the process then ends
// without waiting for it.
struct OpChannel {
    static constexpr std::size_t kCapacity = 64;
    BoundedQueue<json::Value> ops{kCapacity};
    std::atomic<bool> quit{false};
};

// Reads operation lines from a file descriptor on a background thread that never keeps the program alive.
class OpReader {
public:
    // The longest line taken, its newline counted.
    static constexpr qsizetype kMaxLine = 262144;

    // Starts the detached reader thread; it sets the channel's quit flag when it stops, for any reason.
    static void start(int fd, std::shared_ptr<OpChannel> channel);

    // Reads lines of at most kMaxLine + 1 bytes from a descriptor, as a buffered line reader would.
    class LineSource {
    public:
        explicit LineSource(int fd) : m_fd(fd) {}
        // The next line with its newline (the last line may lack one); empty at end of input or on a read
        // error; a line longer than `limit` comes back as its first `limit` bytes.
        QByteArray readLine(qsizetype limit);

    private:
        int m_fd;
        QByteArray m_buffer;
        bool m_ended = false;
    };

    // The reader's body, run on the calling thread: returns when the reader stops.
    static void run(LineSource& lines, OpChannel& channel);
};

} // namespace tesra::voice
