#include "data/store/index_text.h"

#include "data/tagging/heuristic_tags.h"
#include "data/tagging/tag_synonyms.h"
#include "models/files/file_type.h"
#include "models/white_space.h"

#include <QSet>

#include <array>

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

// The replacement of one lower-case code unit, or nullptr to keep it. A switch needs no lazily built table,
// so concurrent derivations share nothing.
const char16_t* foldOf(char16_t c) {
    switch (c) {
    case u'à':
    case u'á':
    case u'â':
    case u'ã':
    case u'ä':
    case u'å':
    case u'ā':
    case u'ă':
    case u'ą':
        return u"a";
    case u'ç':
    case u'ć':
    case u'č':
        return u"c";
    case u'è':
    case u'é':
    case u'ê':
    case u'ë':
    case u'ē':
    case u'ė':
    case u'ę':
    case u'ě':
        return u"e";
    case u'ì':
    case u'í':
    case u'î':
    case u'ï':
    case u'ī':
    case u'į':
        return u"i";
    case u'ñ':
    case u'ń':
    case u'ň':
        return u"n";
    case u'ò':
    case u'ó':
    case u'ô':
    case u'õ':
    case u'ö':
    case u'ø':
    case u'ō':
    case u'ő':
        return u"o";
    case u'ù':
    case u'ú':
    case u'û':
    case u'ü':
    case u'ū':
    case u'ů':
    case u'ű':
        return u"u";
    case u'ý':
    case u'ÿ':
        return u"y";
    case u'ś':
    case u'š':
    case u'ş':
    case u'ș':
        return u"s";
    case u'ť':
    case u'ț':
        return u"t";
    case u'ź':
    case u'ż':
    case u'ž':
        return u"z";
    case u'ř':
        return u"r";
    case u'ğ':
        return u"g";
    case u'ł':
        return u"l";
    case u'đ':
    case u'ď':
    case u'ð':
        return u"d";
    case u'ß':
        return u"ss";
    case u'æ':
        return u"ae";
    case u'œ':
        return u"oe";
    case u'þ':
        return u"th";
    default:
        return nullptr;
    }
}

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
    return foldDiacritics(literalText(item) + kBlank + attachmentText + kBlank + tagText(item));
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
