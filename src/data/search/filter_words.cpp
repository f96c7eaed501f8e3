/*
 * Ties each filter word of a search to two forms of one test: an SQL condition with its bound
 * values, and a check on an item in memory. Both forms must accept the same items, so a change to
 * one needs the same change in the other. A typed key is looked up in one constant table, its
 * typed value is turned into a lower-case meaning, and that meaning is what the two tests are
 * written to take.
 */
#include "data/search/filter_words.h"

#include "data/search/sql_clauses.h"
#include "data/store/item_row.h"
#include "data/store/tag_pattern.h"

#include <algorithm>
#include <array>

namespace tesra::search {
namespace {

// A tag is the whole name, in any letter case, among the automatic or the user tags as the store holds them:
// "secret" too, and a voice item's own tag.
FilterCondition tagCondition(const QString& tag) {
    // The same pattern is bound twice, once for the automatic tags and once for the user tags.
    const QString pattern = store::tagLike(tag);
    return {.sql = QString::fromLatin1(detail::kItemTagTest), .values = {pattern, pattern}};
}

// Only the held tag is lower-cased here, so `tag` must arrive in lower case: a held "Work" matches
// "work", but "Work" as the argument would match nothing.
bool carriesTag(const models::Tesra& item, const QString& tag) {
    const auto named = [&tag](const QString& held) { return held.toLower() == tag; };
    const QStringList automatic = store::storedTags(item);
    return std::any_of(automatic.begin(), automatic.end(), named) ||
           std::any_of(item.userTags.begin(), item.userTags.end(), named);
}

// Compares with the stored kind name, so it needs the meaning ("photo"), not the typed alias
// ("image").
FilterCondition kindCondition(const QString& kind) { return {.sql = QStringLiteral("r.kind = ?"), .values = {kind}}; }
bool isOfKind(const models::Tesra& item, const QString& kind) { return models::kindName(item.kind) == kind; }

// The value is ignored because every entry of kIsValues means "kept"; a value with another meaning
// would have to be read here and in isKept.
FilterCondition keptCondition(const QString&) { return {.sql = QStringLiteral("r.promoted = 1"), .values = {}}; }
bool isKept(const models::Tesra& item, const QString&) { return item.promoted; }

FilterCondition blobCondition(const QString&) {
    return {.sql = QStringLiteral("r.blob_key IS NOT NULL"), .values = {}};
}
bool hasBlob(const models::Tesra& item, const QString&) { return item.blobKey.has_value(); }

// The typed forms must be in lower case, since the typed value is lower-cased before an exact
// comparison.
constexpr std::array kKindValues{
    FilterValue{u"text", u"string"}, FilterValue{u"string", u"string"}, FilterValue{u"image", u"photo"},
    FilterValue{u"photo", u"photo"}, FilterValue{u"img", u"photo"},     FilterValue{u"file", u"file"},
    FilterValue{u"files", u"file"},  FilterValue{u"other", u"other"},
};
constexpr std::array kIsValues{FilterValue{u"kept", u"kept"}, FilterValue{u"vault", u"kept"}};
constexpr std::array kHasValues{FilterValue{u"file", u"blob"}, FilterValue{u"image", u"blob"},
                                FilterValue{u"blob", u"blob"}};

// The `values` entries refer to the arrays above without copying them. A row with `anyValue` also
// accepts values outside its list.
constexpr std::array kFilterWords{
    FilterWordEntry{.word = FilterWord::tag,
                    .key = u"tag",
                    .insideWords = true,
                    .anyValue = true,
                    .values = {},
                    .condition = tagCondition,
                    .holds = carriesTag,
                    .example = u"tag:work",
                    .help = u"only items with a tag"},
    FilterWordEntry{.word = FilterWord::kind,
                    .key = u"kind",
                    .insideWords = false,
                    .anyValue = true,
                    .values = kKindValues,
                    .condition = kindCondition,
                    .holds = isOfKind,
                    .example = u"kind:image",
                    .help = u"by type (image, text, file)"},
    FilterWordEntry{.word = FilterWord::is,
                    .key = u"is",
                    .insideWords = false,
                    .anyValue = false,
                    .values = kIsValues,
                    .condition = keptCondition,
                    .holds = isKept,
                    .example = u"is:kept",
                    .help = u"only Vault items"},
    FilterWordEntry{.word = FilterWord::has,
                    .key = u"has",
                    .insideWords = false,
                    .anyValue = false,
                    .values = kHasValues,
                    .condition = blobCondition,
                    .holds = hasBlob,
                    .example = u"has:file",
                    .help = u"only items with a file"},
};

} // namespace

std::span<const FilterWordEntry> filterWords() { return kFilterWords; }

// Needs a row for every word passed in: the search result is dereferenced without a check for the
// end.
const FilterWordEntry& filterWordEntry(FilterWord word) {
    return *std::find_if(kFilterWords.begin(), kFilterWords.end(),
                         [word](const FilterWordEntry& entry) { return entry.word == word; });
}

// Matches the whole key in any letter case, so "Kind" is found and "kin" gives null. The pointer
// refers to the constant table and stays valid.
const FilterWordEntry* filterWordNamed(QStringView key) {
    const auto found = std::find_if(kFilterWords.begin(), kFilterWords.end(), [key](const FilterWordEntry& entry) {
        return key.compare(entry.key, Qt::CaseInsensitive) == 0;
    });
    return found == kFilterWords.end() ? nullptr : &*found;
}

// Under kind, "IMAGE" becomes "photo" and the unlisted "Video" passes as "video"; under is, an
// unlisted "starred" gives none.
std::optional<QString> filterValueMeaning(const FilterWordEntry& entry, QStringView typed) {
    const QString value = typed.toString().toLower();
    for (const FilterValue& known : entry.values) {
        if (value == known.typed) return known.meaning.toString();
    }
    // Must come after the list, or "image" would pass unchanged and never become "photo".
    if (entry.anyValue) return value;
    return std::nullopt;
}

} // namespace tesra::search
