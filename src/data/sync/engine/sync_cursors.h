#pragma once

#include <QString>

namespace tesra::sync {

// Where the pulls stand, in epoch seconds (0: not yet). Kept in "cursor.txt" as one line of decimal numbers
// separated by commas: item, tombstone, last pull, AI record, and last full walk. Readers take the fields
// that are there, so a file of an older version (four fields) still reads.
struct SyncCursors {
    qint64 item = 0;
    qint64 tombstone = 0;
    qint64 lastPullAt = 0;
    qint64 ai = 0;
    qint64 lastFullWalkAt = 0;

    [[nodiscard]] QString toLine() const;
    // Each field present sets its value (one that is not a whole number reads as 0); absent ones stay.
    void readLine(QStringView line);

    friend bool operator==(const SyncCursors&, const SyncCursors&) = default;
};

// The cursor file in the data directory, holding SyncCursors::toLine. Reads never fail the caller: a lost file
// only means a pull walks again from the start. The owner writes it (off the event loop), replaced through a
// temporary file so a crash never leaves half a line.
class CursorFile {
public:
    explicit CursorFile(QString path) : m_path(std::move(path)) {}
    [[nodiscard]] const QString& path() const { return m_path; }
    void load(SyncCursors& cursors) const;

private:
    QString m_path;
};

} // namespace tesra::sync
