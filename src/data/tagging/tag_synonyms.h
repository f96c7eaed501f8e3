#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tesra::tagging {

struct TagSynonymRow {
    QString tag;
    QStringList synonyms; // ordered: the first one is what the other words of the row expand to
};

// The words people use for what each tag names: synonyms, abbreviations, brand names and misspellings, all
// lower case. Index enrichment, query expansion and tag intents all derive from this one table.
class TagSynonymTable {
public:
    // Every row, in table order.
    [[nodiscard]] const QList<TagSynonymRow>& rows() const;
    // The synonyms of one tag; empty for a tag without a row.
    [[nodiscard]] QStringList synonymsOf(QStringView tag) const;
};

inline constexpr TagSynonymTable kTagSynonyms{};

// From a synonym that stands in one row only to the words it should also match: the first synonym of its
// row (unless it is that word) and the row's tag. Keyed by lower-case words; a term that is not a key has no
// expansions.
class SynonymExpansions {
public:
    [[nodiscard]] QStringList value(QStringView term) const;
    [[nodiscard]] bool contains(QStringView term) const;
    [[nodiscard]] const QHash<QString, QStringList>& map() const;
};

inline constexpr SynonymExpansions kSynonymExpansions{};

// The word-to-tag map tagIntentOf reads: every tag to itself, then every unambiguous synonym to its tag.
[[nodiscard]] const QHash<QString, QString>& tagIntents();

// The tag a query word asks for ("Emails" gives "email", "2fa" gives "otp"), or none. A word of four or more
// letters ending in "s" is also tried without it.
[[nodiscard]] std::optional<QString> tagIntentOf(QStringView word);

} // namespace tesra::tagging
