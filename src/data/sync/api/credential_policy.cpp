/*
 * Judges an address by its scheme and host alone; port, path and query play no part in the
 * decision.
 */
#include "data/sync/api/credential_policy.h"

#include "data/sync/api/local_network.h"

namespace tesra::sync {

bool mayCarryCredentials(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") return true;
    if (scheme == u"http" || scheme == u"ws") return isLocalNetworkHost(url.host());
    return false;
}

} // namespace tesra::sync
