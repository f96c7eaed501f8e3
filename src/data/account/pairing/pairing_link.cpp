/*
 * Assembles the pairing page's address by plain concatenation; the time and the optional e-mail
 * follow the '#', so they stay in the fragment too.
 */
#include "data/account/pairing/pairing_link.h"

#include "data/account/links/query_component.h"

namespace tesra::account {

QString PairingLink::build(const QString& page, const QString& fragment, const std::optional<QString>& email,
                           qint64 epochSecs) {
    QString link = page + u'#' + fragment + QStringLiteral("&t=") + QString::number(epochSecs);
    if (email && !email->isEmpty()) link += QStringLiteral("&e=") + queryComponent(*email);
    return link;
}

} // namespace tesra::account
