#include "data/store/index_text.h"

#include "data/store/indexed_length.h"
#include "data/tagging/heuristic_tags.h"
#include "data/tagging/tag_synonyms.h"
#include "models/files/file_type.h"
#include "models/white_space.h"

#include <QSet>

#include <array>
#include <string_view>

namespace tesra::store {
namespace {

using models::Tesra;

const QChar kBlank = u' ';

// Appends each value that is present.
void addPresent(QStringList& parts, const std::optional<QString>& value) {
    if (value) parts.append(*value);
}

void addAttachmentNames(QStringList& parts, const Tesra& item) {
    for (const auto& attachment : item.attachments)
        parts.append(attachment.name);
}

// Whether the preview only repeats text the content already holds.
bool contentHoldsPreview(const Tesra& item) { return item.content->contains(models::trimWhite(*item.preview)); }

// The diacritic fold: each lower-case letter of `letters` becomes `replacement`. Built at compile time, so
// derivations running on several threads at once share nothing that is initialised lazily.
struct FoldRow {
    const char16_t* replacement;
    std::u16string_view letters;
};
constexpr FoldRow kFoldRows[] = {
    {u"a", u"àáâãäåāăą"}, {u"c", u"çćč"},     {u"e", u"èéêëēėęě"}, {u"i", u"ìíîïīį"}, {u"n", u"ñńň"},
    {u"o", u"òóôõöøōő"},  {u"u", u"ùúûüūůű"}, {u"y", u"ýÿ"},       {u"s", u"śšşș"},   {u"t", u"ťț"},
    {u"z", u"źżž"},       {u"r", u"ř"},       {u"g", u"ğ"},        {u"l", u"ł"},      {u"d", u"đďð"},
    {u"ss", u"ß"},        {u"ae", u"æ"},      {u"oe", u"œ"},       {u"th", u"þ"},
};
constexpr char16_t kFoldLimit = 0x220; // every folded letter lies below
constexpr auto kFoldTable = [] {
    std::array<const char16_t*, kFoldLimit> table{};
    for (const FoldRow& row : kFoldRows)
        for (const char16_t letter : row.letters)
            table[letter] = row.replacement;
    return table;
}();

// The replacement of one code unit, or nullptr to keep it.
const char16_t* foldOf(char16_t c) { return c < kFoldLimit ? kFoldTable[c] : nullptr; }

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool mayJoinDigits(QChar c) {
    return isAsciiDigit(c) || models::isWhiteSpace(c) || c == u'(' || c == u')' || c == u'.' || c == u'-';
}

// An ordered set of words: each word once, at the place of its first addition.
class TermSet {
public:
    void add(const QString& term) {
        if (!m_seen.contains(term)) {
            m_seen.insert(term);
            m_terms.append(term);
        }
    }
    void add(const QStringList& terms) {
        for (const QString& term : terms)
            add(term);
    }
    [[nodiscard]] QString joined() const { return m_terms.join(kBlank); }

private:
    QSet<QString> m_seen;
    QStringList m_terms;
};

// The text the item spells out in words, for in-prose terms and digit runs.
QString proseText(const Tesra& item) {
    QStringList parts;
    addPresent(parts, item.content);
    addPresent(parts, item.title);
    const bool previewRepeats = item.content && item.preview && !item.content->isEmpty() && !item.preview->isEmpty() &&
                                contentHoldsPreview(item);
    if (!previewRepeats) addPresent(parts, item.preview);
    addPresent(parts, item.note);
    return parts.join(kBlank);
}

} // namespace

QString namedText(const Tesra& item) {
    QStringList parts;
    addPresent(parts, item.title);
    addPresent(parts, item.note);
    addPresent(parts, item.filename);
    addAttachmentNames(parts, item);
    return parts.join(kBlank);
}

QString bodyText(const Tesra& item) {
    if (!item.content || item.content->isEmpty()) return item.preview.value_or(QString());
    if (item.preview && !item.preview->isEmpty() && !contentHoldsPreview(item))
        return *item.content + kBlank + *item.preview;
    return *item.content;
}

QString tagText(const Tesra& item) { return (item.tags + item.userTags).join(kBlank); }

QString literalText(const Tesra& item) {
    QStringList parts;
    addPresent(parts, item.content);
    addPresent(parts, item.title);
    addPresent(parts, item.preview);
    addPresent(parts, item.filename);
    addPresent(parts, item.note);
    addAttachmentNames(parts, item);
    return parts.join(kBlank);
}

QString triText(const Tesra& item, const QString& attachmentText) {
    QString text = foldDiacritics(literalText(item) + kBlank + attachmentText + kBlank + tagText(item));
    // The trigram tokenizer ends a text at its first NUL character: what follows one would never be found.
    text.replace(QChar(0), kBlank);
    return text;
}

QString auxText(const Tesra& item) {
    const QString prose = proseText(item);
    TermSet terms;
    terms.add(files::fileTypeSearchTerms(item.filename));
    for (const auto& attachment : item.attachments)
        terms.add(files::fileTypeSearchTerms(attachment.name));
    for (const QString& tag : item.tags)
        terms.add(tagging::kTagSynonyms.synonymsOf(tag));
    for (const QString& tag : item.userTags)
        terms.add(tagging::kTagSynonyms.synonymsOf(tag));
    terms.add(tagging::inProseSearchTerms(prose));
    terms.add(compactDigitRuns(prose));
    if (item.device) terms.add(*item.device);
    return terms.joined();
}

QString foldDiacritics(QStringView text) {
    const QString lowered = text.toString().toLower();
    QString folded;
    folded.reserve(lowered.size());
    for (const QChar c : lowered) {
        if (const char16_t* replacement = foldOf(c.unicode()))
            folded.append(QStringView(replacement));
        else
            folded.append(c);
    }
    return folded;
}

QStringList compactDigitRuns(QStringView text) {
    QStringList runs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        // Greedy over digits and separators, then back to the last digit: the match must end in a digit.
        qsizetype end = i + 1;
        qsizetype lastDigit = i;
        while (end < n && mayJoinDigits(text[end])) {
            if (isAsciiDigit(text[end])) lastDigit = end;
            ++end;
        }
        const QStringView match = text.mid(i, lastDigit - i + 1);
        QString digits;
        for (const QChar c : match)
            if (isAsciiDigit(c)) digits.append(c);
        if (digits.size() >= 7 && digits.size() <= 34 && digits.size() != match.size()) runs.append(digits);
        i = lastDigit + 1;
    }
    return runs;
}

IndexText indexTextFor(const Tesra& item, const QString& attachmentText) {
    // A text longer than the indexed length gives the index texts of its beginning.
    if ((item.content && item.content->size() > kIndexedChars) || attachmentText.size() > kIndexedChars) {
        Tesra beginning = item;
        if (beginning.content) beginning.content = item.content->left(kIndexedChars);
        return indexTextFor(beginning, attachmentText.left(kIndexedChars));
    }
    const QString named = namedText(item);
    return IndexText{
        .uid = item.uid,
        .named = named,
        .body = bodyText(item) + kBlank + named + kBlank + attachmentText,
        .aux = auxText(item),
        .tags = tagText(item),
        .tri = triText(item, attachmentText),
    };
}

QList<IndexText> deriveIndexText(const QList<Tesra>& items) {
    QList<IndexText> texts;
    texts.reserve(items.size());
    for (const Tesra& item : items)
        texts.append(indexTextFor(item));
    return texts;
}

} // namespace tesra::store
