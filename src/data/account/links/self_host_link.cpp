/*
 * Appends the encoded server address to a fixed prefix, keeping it one query value.
 */
#include "data/account/links/self_host_link.h"

#include "data/account/links/query_component.h"

namespace tesra::account {

QString SelfHostLink::build(const QString& serverAddress) {
    return QStringLiteral("tesra://selfhost?url=") + queryComponent(serverAddress);
}

} // namespace tesra::account
