#pragma once

#include "util/time/clock.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace tesra::platform {

// The one application log, "tesra.log" in the logs folder: sync lines (sync and sign-in failures), error
// entries (a failure some piece of work ended with, which the program survives) and crash entries (what ends
// the process). Every entry is opened, appended, flushed and closed on its own, so a crash right after it loses
// nothing. An entry the logs folder cannot take (the data folder's disk full or read-only) goes to the first
// fallback folder that takes it. Writing never throws and never reports: a log that cannot be written must not
// take the caller down with it. Entries may come from any thread (a worker's logged lines, see initCrashLogging).
class AppLog {
public:
    static constexpr qint64 kRotateAtBytes = 1'048'576;
    static constexpr int kKeptCopies = 3;
    static constexpr qint64 kSyncRepeatWindowMs = 300'000;

    // `logsDir` is asked at every write, and the folder created when missing, so a folder deleted while we
    // run comes back with the next entry.
    AppLog(std::function<QString()> logsDir, const Clock& clock, std::function<QStringList()> fallbackDirs = {});

    [[nodiscard]] QString filePath() const;
    // The file the last entry went to (filePath() or a fallback's); none when it reached no file or none was written.
    [[nodiscard]] const std::optional<QString>& lastFile() const { return m_lastFile; }

    // "[time] [tag] message". A message equal to the last one (whatever its tag) is dropped while fewer than
    // 300 s have passed since that one was written, so a failure repeating every few seconds shows up once.
    void appendSyncLog(const QString& message, const QString& tag = QStringLiteral("sync"));

    // "[time] [error] [context] error" on one line. No stack: where the error was caught says nothing of where
    // it was thrown, and a routine failure is not a crash.
    void appendError(const QString& error, const std::optional<QString>& context = {});

    // "[time] [context] error", the stack trace, and an empty line.
    void appendCrash(const QString& error, const QString& stackTrace, const std::optional<QString>& context = {});

    // At start-up only: a log of 1 MiB or more becomes tesra.1.log, older copies shift up to tesra.3.log and
    // the oldest is dropped. A failure stops the shifting where it happened.
    void rotateIfNeeded();

    // The process's log in logsPath(), on the system clock.
    [[nodiscard]] static AppLog& process();

private:
    void append(const QString& entry);

    std::function<QString()> m_logsDir;
    std::function<QStringList()> m_fallbackDirs;
    const Clock& m_clock;
    // One entry at a time, and the repeat window's state with it.
    std::mutex m_mutex;
    std::optional<QString> m_lastSyncMessage;
    std::optional<QString> m_lastFile;
    qint64 m_lastSyncAtMs = 0;
};

// Local time as the log writes it: 2024-03-01T09:05:07.042.
[[nodiscard]] QString logTimestamp(const QDateTime& local);

// Shorthands for AppLog::process().
void appendSyncLog(const QString& message, const QString& tag = QStringLiteral("sync"));
void appendCrash(const QString& error, const QString& stackTrace, const std::optional<QString>& context = {});
void appendError(const QString& error, const std::optional<QString>& context = {});

} // namespace tesra::platform
