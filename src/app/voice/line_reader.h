#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tesra::app {

// Splits a child's output into lines (line feed, carriage return, or both) as strict UTF-8. The pending
// line is bounded: once it grows past what the longest accepted line can take, the rest of it is thrown
// away up to the next line break, so a child that never ends a line cannot grow the buffer without bound.
// A line longer than `maxChars` UTF-16 units, or not valid UTF-8, is dropped alone.
class LineReader {
public:
    explicit LineReader(qsizetype maxChars) : m_maxChars(maxChars) {}

    // The complete lines `bytes` finishes, in order.
    [[nodiscard]] QStringList feed(QByteArrayView bytes);
    // Bytes held for the line not yet ended.
    [[nodiscard]] qsizetype pendingBytes() const { return m_pending.size(); }

private:
    void finishLine(QStringList& out);

    qsizetype m_maxChars;
    QByteArray m_pending;
    bool m_discarding = false;
    bool m_afterCarriageReturn = false;
};

} // namespace tesra::app
