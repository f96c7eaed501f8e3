#pragma once

#include "models/tesra.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::store {

// The full-text index texts of one item, derived with an empty attachment text. `named`, `body`, `aux` and
// `tags` fill the columns of the same names in "tesras_fts", `tri` the body of "tesras_tri". A plain value:
// it may be built on a worker thread and handed back to the thread that writes.
struct IndexText {
    QString uid;
    QString named;
    QString body;
    QString aux;
    QString tags;
    QString tri;

    friend bool operator==(const IndexText&, const IndexText&) = default;
};

// One IndexText per item, in list order. Pure and thread-safe: bulk writers derive on worker threads.
[[nodiscard]] QList<IndexText> deriveIndexText(const QList<models::Tesra>& items);

// The index texts of one item whose stored attachment text is `attachmentText` (empty when none).
[[nodiscard]] IndexText indexTextFor(const models::Tesra& item, const QString& attachmentText = {});

// The column builders, public so the search side and tests can use the very same texts.
[[nodiscard]] QString namedText(const models::Tesra& item);
[[nodiscard]] QString bodyText(const models::Tesra& item);
[[nodiscard]] QString auxText(const models::Tesra& item);
[[nodiscard]] QString tagText(const models::Tesra& item);
[[nodiscard]] QString literalText(const models::Tesra& item);
[[nodiscard]] QString triText(const models::Tesra& item, const QString& attachmentText);

// Full Unicode lower-casing, then common Latin diacritics replaced by their base letters ("ß" by "ss"). The
// trigram query folds its needle the same way.
[[nodiscard]] QString foldDiacritics(QStringView text);

// Digit runs written with separators (phone numbers, dotted dates, grouped card numbers) as one searchable
// token of 7 to 34 digits each, left to right. Plain digit runs are already one token and add nothing.
[[nodiscard]] QStringList compactDigitRuns(QStringView text);

} // namespace tesra::store
