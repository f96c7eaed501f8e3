/*
 * Finds the hits of two related phrases in a row's stored text, without a query of the index. Each
 * column is split into tokens, the tokens are grouped by place, and every place is tried as a
 * start of the shorter phrase and then of the longer one. The check that the two phrases fit
 * together is made once, when the pair is built, and the matching relies on it. Around this stand
 * helpers that pick sample rows, read their columns and quote a piece of text for a query.
 */
#include "data/store/ranking/phrase_extension.h"

#include "data/sqlite/statement.h"

#include <algorithm>

namespace tesra::store {
namespace {

using Places = std::vector<std::vector<const TermStems::Token*>>;

// A column's tokens by place: a synonym shares its word's place, as the index keeps it.
Places placesOf(const std::vector<TermStems::Token>& tokens) {
    Places places;
    for (const TermStems::Token& token : tokens) {
        // A colocated token with no place before it still opens one, or back() would be called on
        // an empty vector.
        if (!token.colocated || places.empty()) places.emplace_back();
        places.back().push_back(&token);
    }
    return places;
}

// The token at the place that is the phrase's `word`-th, matched as the phrase matches it: the last word as a
// prefix, the others whole.
const TermStems::Token* matchAt(const Places& places, size_t at, const QList<QByteArray>& phrase, qsizetype word) {
    // Places are built per column, so a phrase that runs past the end of one column does not match
    // on into the next.
    if (at >= places.size()) return nullptr;
    const bool last = word + 1 == phrase.size();
    for (const TermStems::Token* token : places[at]) {
        if (last ? token->text.startsWith(phrase[word]) : token->text == phrase[word]) return token;
    }
    return nullptr;
}

// The phrase's last token, matched at `start`, or none when it does not match there.
const TermStems::Token* hitAt(const Places& places, size_t start, const QList<QByteArray>& phrase) {
    const TermStems::Token* token = nullptr;
    for (qsizetype word = 0; word < phrase.size(); ++word) {
        token = matchAt(places, start + size_t(word), phrase, word);
        if (!token) return nullptr;
    }
    return token;
}

} // namespace

std::optional<PhraseExtension> PhraseExtension::of(QList<QByteArray> longer, QList<QByteArray> shorter) {
    // Equal sizes are allowed, as the last word may merely have grown: doc, py* extends to doc,
    // python*. These checks also keep the indexes below in range.
    if (longer.size() < 2 || shorter.isEmpty() || shorter.size() > longer.size()) return std::nullopt;
    const qsizetype last = shorter.size() - 1;
    for (qsizetype word = 0; word < last; ++word) {
        if (shorter[word] != longer[word]) return std::nullopt;
    }
    if (!longer[last].startsWith(shorter[last])) return std::nullopt;
    return PhraseExtension(std::move(longer), std::move(shorter));
}

PhraseExtension::RowHits PhraseExtension::in(const std::vector<QByteArray>& columns, const std::vector<double>& weights,
                                             const TermStems& stems) const {
    RowHits row;
    for (size_t column = 0; column < columns.size(); ++column) {
        const double weight = column < weights.size() ? weights[column] : 1.0;
        if (weight == 0.0) continue;
        const QByteArray& text = columns[column];
        const std::vector<TermStems::Token> tokens = stems.tokensOfText(text);
        const Places places = placesOf(tokens);
        for (size_t start = 0; start < places.size(); ++start) {
            // The longer phrase need not be tried here: of() made sure that it can match only
            // where the shorter one does.
            if (!hitAt(places, start, m_shorter)) continue;
            ++row.shorterHits;
            const TermStems::Token* follower = hitAt(places, start, m_longer);
            if (!follower) continue;
            ++row.hits;
            row.f += weight;
            // The phrase's first word starts at the first token of its place.
            const int from = places[start].front()->start;
            // The place just past the last word: a two-word phrase starting at place 3 has its
            // next word at place 5. A hit that ends the column adds no next entry.
            const size_t after = start + size_t(m_longer.size());
            if (after < places.size()) {
                const TermStems::Token* next = places[after].front();
                row.next.push_back(
                    {.follower = follower->text, .token = next->text, .text = text.mid(from, next->end - from)});
            }
            // Each completing token is listed once, with the stored text of its first hit, while
            // `next` gets an entry for every hit that has a word after it.
            const bool seen = std::any_of(row.followers.begin(), row.followers.end(),
                                          [follower](const auto& known) { return known.first == follower->text; });
            if (seen) continue;
            row.followers.emplace_back(follower->text, text.mid(from, follower->end - from));
        }
    }
    return row;
}

std::vector<quint32> PhraseExtension::sampleOf(const PhraseCells& cells, qint64 count) {
    std::vector<quint32> sample;
    // With 100 rows and a count of 16 the stride is 6, and the size check below drops row 96,
    // which would be the 17th. Fewer rows than the count give a stride of 1, so all are taken.
    const qint64 stride = std::max<qint64>(1, cells.rowCount() / std::max<qint64>(count, 1));
    qint64 at = 0;
    cells.forEachRow([&](quint32 row, double, qint32) {
        if (at++ % stride == 0 && qint64(sample.size()) < count) sample.push_back(row);
    });
    return sample;
}

std::vector<QByteArray> PhraseExtension::columnsOf(sql::Statement& stored, quint32 row) {
    // SQLite refuses to bind a statement that has been stepped and not reset.
    stored.reset();
    stored.bind(1, qint64(row));
    std::vector<QByteArray> columns;
    if (stored.step()) {
        for (int c = 0; c < stored.columnCount(); ++c)
            columns.push_back(stored.blob(c));
    }
    return columns;
}

QString PhraseExtension::exactPhrase(const QByteArray& text) {
    QByteArray phrase = text;
    // Inside a quoted string a quote is written twice: say "hi" becomes "say ""hi""". No star
    // follows, so the last word matches whole.
    phrase.replace('"', "\"\"");
    return QString::fromUtf8('"' + phrase + '"');
}

} // namespace tesra::store
