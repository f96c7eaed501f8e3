#pragma once

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <memory>
#include <vector>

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

    // One token of a stored text as the index makes it, with where its word lies in the text's UTF-8 bytes; a
    // token at the same place as the one before (a synonym) is marked so.
    struct Token {
        QByteArray text;
        int start = 0;
        int end = 0;
        bool colocated = false;
    };
    // The tokens the index makes of a column's text, in order.
    [[nodiscard]] std::vector<Token> tokensOfText(const QByteArray& utf8) const;

private:
    struct Tokenizer;
    explicit TermStems(std::unique_ptr<Tokenizer> tokenizer);
    std::unique_ptr<Tokenizer> m_tokenizer;
};

// The connection's FTS5 interface, or null.
fts5_api* fts5Of(sqlite3* db);

} // namespace tesra::store
