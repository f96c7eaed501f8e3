#pragma once

#include <condition_variable>
#include <mutex>

namespace tesra::test {

// Stops a connection in the middle of cutting a write-ahead log, so a test can act at that moment: while it
// cuts, that connection holds the log's write lock. While it lives, it is SQLite's default file system (for
// connections opened after it), passing everything through to the one it replaced; close every connection
// opened through it before it goes.
class LogCutGate {
public:
    LogCutGate();
    ~LogCutGate();
    LogCutGate(const LogCutGate&) = delete;
    LogCutGate& operator=(const LogCutGate&) = delete;

    // The next cut waits, once it has begun, until letGo().
    void holdNextCut();
    // Blocks until a cut is waiting.
    void waitUntilHeld();
    // Lets a waiting cut go on (and the next one, unless held again).
    void letGo();
    // Cuts begun so far.
    [[nodiscard]] int cuts();

    // Called by the file system for every cut.
    void cutting();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdNext = false;
    bool m_waiting = false;
    int m_cuts = 0;
};

} // namespace tesra::test
