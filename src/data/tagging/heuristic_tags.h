#pragma once

#include <QStringList>
#include <QStringView>

#include <array>

namespace tesra::tagging {

// Every tag name detectTags can emit, in the order of the steps that first add them. Item edits and data
// migrations tell an item's automatic tags from the user's own by this list.
inline constexpr std::array<QStringView, 65> kHeuristicTagNames = {
    u"url",      u"email",   u"ip",       u"color",   u"uuid",        u"date",     u"version", u"path",     u"mac",
    u"hash",     u"geo",     u"card",     u"iban",    u"bank",        u"vin",      u"vehicle", u"postcode", u"base64",
    u"ssn",      u"secret",  u"phone",    u"jwt",     u"json",        u"markdown", u"code",    u"todo",     u"sql",
    u"xml",      u"html",    u"error",    u"command", u"tracking",    u"otp",      u"receipt", u"address",  u"graph",
    u"currency", u"percent", u"duration", u"time",    u"measurement", u"handle",   u"hashtag", u"doi",      u"paper",
    u"arxiv",    u"orcid",   u"location", u"table",   u"isbn",        u"book",     u"swift",   u"commit",   u"port",
    u"hexdump",  u"env",     u"math",     u"csv",     u"ticket",      u"routing",  u"coupon",  u"wallet",   u"crypto",
    u"diff",     u"number",
};

// True for a name of kHeuristicTagNames (exact, case-sensitive).
[[nodiscard]] bool isHeuristicTag(QStringView tag);

// The automatic tags of a text: an ordered list of distinct names out of kHeuristicTagNames. Pure; an empty
// or blank text gives an empty list. "secret" is set by a Social Security number (as the whole value), a
// JSON Web Token, a vendor API token or a PEM private-key block.
[[nodiscard]] QStringList detectTags(QStringView text);
// The same; the text is shared, not copied, when it has no white space to trim.
[[nodiscard]] QStringList detectTags(const QString& text);

// Plain search words for the entities found anywhere in running text (links, e-mail addresses, phone
// numbers, money, paths, ...), plus what a link to a well-known site usually is. Distinct, in order of first
// addition; the full-text index adds them to an item's auxiliary column.
[[nodiscard]] QStringList inProseSearchTerms(QStringView text);

// Runs both of the above over a few varied texts on a pool thread, so the patterns they compile on first use
// are ready before the first copy has to wait for them on the UI thread.
void warmUpInBackground();

} // namespace tesra::tagging
