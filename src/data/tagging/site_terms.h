#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tesra::tagging {

// Search words for what a link to a well-known public site usually is ("repo", "video", "ticket", ...),
// most rows ending in the site's own name. Keys are lower-case hosts without "www.".
[[nodiscard]] const QHash<QString, QStringList>& siteTable();

// The terms of the most specific listed host: the host itself, else its parent domains from the longest
// down, so a regional or mobile subdomain inherits its site's row. Empty when nothing is listed.
[[nodiscard]] QStringList siteTermsFor(QStringView host);

} // namespace tesra::tagging
