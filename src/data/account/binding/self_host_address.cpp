/*
 * Answers true only when the trimmed address parses with the scheme http, in any letter case, and
 * its host is not local.
 */
#include "data/account/binding/self_host_address.h"

#include "data/sync/api/api_request.h"
#include "data/sync/api/local_network.h"

#include <QUrl>

namespace tesra::account {

bool plainHttpRefused(const QString& address) {
    const QUrl url = sync::serverUrl(address.trimmed());
    if (!url.isValid() || url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) return false;
    return !sync::isLocalNetworkHost(url.host());
}

} // namespace tesra::account
