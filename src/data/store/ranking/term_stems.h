#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <memory>

struct fts5_api;
struct sqlite3;

namespace tesra::store {

// The tokens the word index makes of a typed term, made as FTS5 makes those of a query's prefix term: with the
// index's own tokenizer and its arguments (stems, folded case and diacritics). Two typed prefixes match the
// same words exactly when one's token starts with the other's ("serve" and "serv" are both "serv").
class TermStems {
public:
    // The word index's tokenizer on the connection; none when it cannot be had.
    static std::unique_ptr<TermStems> of(sqlite3* db);
    ~TermStems();
    TermStems(const TermStems&) = delete;
    TermStems& operator=(const TermStems&) = delete;

    // The tokens of the text between the quotes of a served term ("docs.python"* has two), in order.
    [[nodiscard]] QList<QByteArray> tokensOf(QStringView term) const;

private:
    struct Tokenizer;
    explicit TermStems(std::unique_ptr<Tokenizer> tokenizer);
    std::unique_ptr<Tokenizer> m_tokenizer;
};

// The connection's FTS5 interface, or null.
fts5_api* fts5Of(sqlite3* db);

} // namespace tesra::store
