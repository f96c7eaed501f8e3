/*
 * Builds a JSON text whose last member is an array that stays open while items are added. The
 * constructor writes the head, append adds items to the open piece and sets it aside once it is
 * large enough, and finish closes the brackets and joins the pieces in order.
 */
#include "data/backup/vault_json_writer.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tesra::backup {

namespace {
constexpr QByteArrayView kClose = "]}";
constexpr qsizetype kPieceBytes = qsizetype(1) << 20;
} // namespace

VaultJsonWriter::VaultJsonWriter(const QString& exportedAt, const QString& device, qint64 mostBytes)
    : m_mostBytes(mostBytes) {
    // `items` has to stay the last key: chopping two characters from its `[]}` ending must leave
    // the text at `[`.
    const json::Object head{{QStringLiteral("version"), 1},
                            {QStringLiteral("exported_at"), exportedAt},
                            {QStringLiteral("device"), device},
                            {QStringLiteral("items"), json::Array{}}};
    m_open = json::writeUtf8(json::Value(head));
    m_open.chop(kClose.size()); // reopen the empty items array
}

void VaultJsonWriter::append(const json::Object& item) {
    const QByteArray json = json::writeUtf8(json::Value(item));
    // With the separator before it and the closing brackets after the last.
    const qint64 separator = m_count > 0 ? 1 : 0;
    // The closing brackets are counted in advance, so finish cannot pass the bound. With 90 bytes
    // so far, a separator, an item of 7 and the 2 brackets, the sum is 100, which a bound of 100
    // still accepts.
    if (m_fullBytes + m_open.size() + separator + json.size() + kClose.size() > m_mostBytes)
        throw std::length_error("the items make more than " + std::to_string(m_mostBytes) +
                                " bytes of text, more than one file holds");
    if (m_count++ > 0) m_open += ',';
    m_open += json;
    if (m_open.size() >= kPieceBytes) {
        m_fullBytes += m_open.size();
        m_full.append(std::exchange(m_open, QByteArray()));
    }
}

QByteArray VaultJsonWriter::finish() {
    m_open += kClose;
    // Summed first so that the result is allocated once rather than regrown for each piece.
    qsizetype total = m_open.size();
    for (const QByteArray& piece : m_full)
        total += piece.size();
    QByteArray text;
    text.reserve(total);
    for (const QByteArray& piece : std::exchange(m_full, {}))
        text += piece;
    text += std::exchange(m_open, QByteArray());
    m_fullBytes = 0;
    return text;
}

} // namespace tesra::backup
