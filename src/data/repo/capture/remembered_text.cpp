#include "data/repo/capture/remembered_text.h"

#include <QCryptographicHash>

namespace tesra::repo {
namespace {

QByteArray digestOf(const QString& text) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar))),
        QCryptographicHash::Sha256);
}

} // namespace

RememberedText::RememberedText(const QString& text) : m_length(text.size()) {
    if (text.size() <= kKeptWhole)
        m_text = text;
    else
        m_digest = digestOf(text);
}

bool RememberedText::matches(const QString& text) const {
    if (text.size() != m_length) return false;
    if (m_digest.isEmpty()) return text == m_text;
    return digestOf(text) == m_digest;
}

} // namespace tesra::repo
