#include "platform/log/app_log.h"

#include "platform/paths/data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tesra::platform {
namespace {

const QString kLogName = QStringLiteral("tesra.log");

QString rotatedName(int n) { return QStringLiteral("tesra.%1.log").arg(n); }

QString withoutTrailingSpace(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Whether every byte of the entry reached the log in `dir`: a full disk takes part of it, or nothing.
bool appendTo(const QString& dir, const QByteArray& bytes) {
    if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
    QFile file(dir + u'/' + kLogName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

QString logTimestamp(const QDateTime& local) {
    // QDateTime keeps milliseconds only, so the microsecond digits that would follow a non-zero microsecond
    // part never appear.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

AppLog::AppLog(std::function<QString()> logsDir, const Clock& clock, std::function<QStringList()> fallbackDirs)
    : m_logsDir(std::move(logsDir)), m_fallbackDirs(std::move(fallbackDirs)), m_clock(clock) {}

QString AppLog::filePath() const { return m_logsDir() + u'/' + kLogName; }

void AppLog::appendSyncLog(const QString& message, const QString& tag) {
    const QDateTime now = m_clock.nowLocal();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    {
        const std::lock_guard lock(m_mutex);
        if (m_lastSyncMessage == message && nowMs - m_lastSyncAtMs < kSyncRepeatWindowMs) return;
        // Remembered before writing: a write that fails still counts, so a full disk is not hammered.
        m_lastSyncMessage = message;
        m_lastSyncAtMs = nowMs;
    }
    append(u'[' + logTimestamp(now) + QStringLiteral("] [") + tag + QStringLiteral("] ") + message + u'\n');
}

void AppLog::appendCrash(const QString& error, const QString& stackTrace, const std::optional<QString>& context) {
    QString entry = u'[' + logTimestamp(m_clock.nowLocal()) + u']';
    if (context && !context->isEmpty()) entry += QStringLiteral(" [") + *context + u']';
    entry += u' ' + error + u'\n' + withoutTrailingSpace(stackTrace) + u'\n' + u'\n';
    append(entry);
}

void AppLog::appendError(const QString& error, const std::optional<QString>& context) {
    QString entry = u'[' + logTimestamp(m_clock.nowLocal()) + QStringLiteral("] [error]");
    if (context && !context->isEmpty()) entry += QStringLiteral(" [") + *context + u']';
    entry += u' ' + withoutTrailingSpace(error) + u'\n';
    append(entry);
}

void AppLog::append(const QString& entry) {
    const std::lock_guard lock(m_mutex);
    m_lastFile.reset();
    try {
        const QByteArray bytes = entry.toUtf8();
        QStringList dirs{m_logsDir()};
        if (m_fallbackDirs) dirs += m_fallbackDirs();
        for (const QString& dir : dirs) {
            if (appendTo(dir, bytes)) {
                m_lastFile = dir + u'/' + kLogName;
                return;
            }
        }
    } catch (...) { // the log is the last resort; there is nowhere left to report to
    }
}

void AppLog::rotateIfNeeded() {
    const QDir dir(m_logsDir());
    const QFileInfo live(dir.filePath(kLogName));
    if (!live.exists() || live.size() < kRotateAtBytes) return;
    const QString oldest = dir.filePath(rotatedName(kKeptCopies));
    if (QFile::exists(oldest) && !QFile::remove(oldest)) return;
    for (int n = kKeptCopies - 1; n >= 1; --n) {
        const QString from = dir.filePath(rotatedName(n));
        if (QFile::exists(from) && !QFile::rename(from, dir.filePath(rotatedName(n + 1)))) return;
    }
    QFile::rename(live.filePath(), dir.filePath(rotatedName(1)));
}

AppLog& AppLog::process() {
    // The folder is made by the first entry written, not by the start-up rotation: a start whose data folder
    // cannot be opened leaves it as it was.
    static AppLog log(&logsPath, SystemClock::instance(), &fallbackLogsPaths);
    return log;
}

void appendSyncLog(const QString& message, const QString& tag) { AppLog::process().appendSyncLog(message, tag); }

void appendCrash(const QString& error, const QString& stackTrace, const std::optional<QString>& context) {
    AppLog::process().appendCrash(error, stackTrace, context);
}

void appendError(const QString& error, const std::optional<QString>& context) {
    AppLog::process().appendError(error, context);
}

} // namespace tesra::platform
