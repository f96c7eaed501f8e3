#include "models/copy_context.h"

#include "models/white_space.h"

#include <QStringList>

namespace tesra::models {

namespace {

// The first `limit` code units, one fewer when the cut would split a surrogate pair: half a character
// would reach the JSON, the index and the sidecar as an unpaired surrogate.
QString wholeLeft(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    const qsizetype keep = text.at(limit).isLowSurrogate() && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(keep);
}

// The last `limit` code units, one fewer when the cut would split a surrogate pair.
QString wholeRight(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    const qsizetype from = text.size() - limit;
    const qsizetype start = text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate() ? from + 1 : from;
    return text.sliced(start);
}

std::optional<QString> trimmedField(const std::optional<QString>& text, qsizetype limit) {
    if (!text) return std::nullopt;
    const QString trimmed = trimWhite(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    return wholeLeft(trimmed, limit);
}

} // namespace

json::Object CopyContext::toJson() const {
    json::Object object;
    if (title) object.set(QStringLiteral("title"), *title);
    if (url) object.set(QStringLiteral("url"), *url);
    object.set(QStringLiteral("before"), before);
    object.set(QStringLiteral("after"), after);
    return object;
}

CopyContext CopyContext::trimmed() const {
    const QStringList beforeWords = splitWords(before);
    const QStringList afterWords = splitWords(after);
    const QString nearBefore =
        trimWhite(beforeWords.mid(qMax<qsizetype>(0, beforeWords.size() - kWordLimit)).join(u' '));
    const QString nearAfter = trimWhite(afterWords.mid(0, kWordLimit).join(u' '));
    return CopyContext{
        .title = trimmedField(title, kTitleLimit),
        .url = trimmedField(url, kUrlLimit),
        // The end of `before` touches the selection, so that is the end we keep.
        .before = wholeRight(nearBefore, kWordsCharLimit),
        .after = wholeLeft(nearAfter, kWordsCharLimit),
    };
}

bool CopyContext::isEmpty() const { return (!title || isBlank(*title)) && (!url || isBlank(*url)) && !hasWords(); }

bool CopyContext::hasWords() const { return !isBlank(before) || !isBlank(after); }

CopyContext CopyContext::withUrl(std::optional<QString> newUrl) const {
    CopyContext copy = *this;
    if (newUrl) copy.url = std::move(newUrl);
    return copy;
}

QString CopyContext::toString() const {
    return QStringLiteral("CopyContext(title: %1 chars, url: %2, before: %3 chars, after: %4 chars)")
        .arg(title ? title->size() : 0)
        .arg(url ? QStringLiteral("yes") : QStringLiteral("none"))
        .arg(before.size())
        .arg(after.size());
}

std::optional<CopyContext> CopyContext::splitAround(const QString& fieldText, const QString& copied) {
    const QString needle = trimWhite(copied);
    if (needle.isEmpty() || fieldText.size() > kFieldLimit) return std::nullopt;
    const qsizetype at = fieldText.indexOf(needle);
    // A second occurrence, even one overlapping the first, leaves the selection's place unknown.
    if (at < 0 || fieldText.indexOf(needle, at + 1) >= 0) return std::nullopt;
    const CopyContext context =
        CopyContext{
            .before = fieldText.first(at),
            .after = fieldText.sliced(at + needle.size()),
        }
            .trimmed();
    if (!context.hasWords()) return std::nullopt;
    return context;
}

bool CopyContext::sameSelection(const QString& selection, const QString& copied) {
    const QString a = collapseWhite(selection);
    const QString b = collapseWhite(copied);
    if (a.isEmpty() || b.isEmpty()) return false;
    if (a == b) return true;
    return a.contains(b) && a.size() - b.size() <= kSelectionSlack;
}

} // namespace tesra::models
