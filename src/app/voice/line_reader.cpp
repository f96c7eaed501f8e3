#include "app/voice/line_reader.h"

#include <QStringDecoder>

namespace tesra::app {

QStringList LineReader::feed(QByteArrayView bytes) {
    // One UTF-16 unit takes at most 3 bytes of UTF-8 (a 4-byte sequence gives two units), so a pending line
    // longer than this can only end too long.
    const qsizetype maxBytes = m_maxChars * 3;
    QStringList out;
    for (const char c : bytes) {
        const bool lineFeed = c == '\n';
        if (lineFeed || c == '\r') {
            // "\r\n" is one break: the line feed right after a carriage return ends nothing.
            if (!(lineFeed && m_afterCarriageReturn)) finishLine(out);
            m_afterCarriageReturn = !lineFeed;
            continue;
        }
        m_afterCarriageReturn = false;
        if (m_discarding) continue;
        if (m_pending.size() >= maxBytes) {
            m_pending.clear();
            m_pending.squeeze();
            m_discarding = true;
            continue;
        }
        m_pending.append(c);
    }
    return out;
}

void LineReader::finishLine(QStringList& out) {
    if (!m_discarding) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = decoder.decode(m_pending);
        if (!decoder.hasError() && line.size() <= m_maxChars) out.append(std::move(line));
    }
    m_discarding = false;
    m_pending.clear();
    if (m_pending.capacity() > 4096) m_pending.squeeze();
}

} // namespace tesra::app
