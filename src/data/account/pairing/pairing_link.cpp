#include "data/account/pairing/pairing_link.h"

namespace tesra::account {

QString queryComponent(const QString& text) {
    QString out;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (kept)
            out += QChar(c);
        else if (c == ' ')
            out += u'+';
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QChar(u'0')).toUpper();
    }
    return out;
}

QString PairingLink::build(const QString& page, const QString& fragment, const std::optional<QString>& email,
                           qint64 epochSecs) {
    QString link = page + u'#' + fragment + QStringLiteral("&t=") + QString::number(epochSecs);
    if (email && !email->isEmpty()) link += QStringLiteral("&e=") + queryComponent(*email);
    return link;
}

} // namespace tesra::account
