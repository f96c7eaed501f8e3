/*
 * Turns the pull positions into one comma-separated line and back, matching fields by position
 * alone.
 */
#include "data/sync/engine/sync_cursors.h"

#include <QFile>

namespace tesra::sync {

QString SyncCursors::toLine() const {
    return QStringLiteral("%1,%2,%3,%4,%5").arg(item).arg(tombstone).arg(lastPullAt).arg(ai).arg(lastFullWalkAt);
}

void SyncCursors::readLine(QStringView line) {
    // Same order as in toLine; a new field goes last, or older lines would fill the wrong ones.
    qint64* fields[] = {&item, &tombstone, &lastPullAt, &ai, &lastFullWalkAt};
    const auto parts = line.split(u',');
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(fields)); ++i) {
        bool ok = false;
        const qint64 value = parts[i].trimmed().toLongLong(&ok);
        *fields[i] = ok ? value : 0;
    }
}

void CursorFile::load(SyncCursors& cursors) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    // A partial read could end inside a number that still parses, so the cursors stay untouched.
    if (file.error() != QFile::NoError) return;
    cursors.readLine(QString::fromUtf8(bytes));
}

} // namespace tesra::sync
