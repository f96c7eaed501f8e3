/*
 * Finds the tokenizer declared in the word index's CREATE statement, makes an instance of it
 * through the FTS5 interface, and runs typed terms and stored texts through that instance. Both
 * kinds of text take the same xTokenize call and differ in the flags passed and in how synonyms
 * are treated. The instance lives as long as the object that owns it.
 */
#include "data/store/ranking/term_stems.h"

#include <QRegularExpression>
#include <QString>

#include <sqlite3.h>

#include <vector>

namespace tesra::store {

// The instance stays null until xCreate has made one, so a failed lookup destroys nothing;
// afterwards xDelete must come from the same method table.
struct TermStems::Tokenizer {
    fts5_tokenizer methods{};
    Fts5Tokenizer* instance = nullptr;
    ~Tokenizer() {
        if (instance) methods.xDelete(instance);
    }
};

fts5_api* fts5Of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        // FTS5 hands out its interface by writing through a bound pointer, and only when the type
        // string matches exactly. If the prepare fails, api stays null.
        sqlite3_bind_pointer(st, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

std::unique_ptr<TermStems> TermStems::of(sqlite3* db) {
    // The tokenizer and its arguments as the table was made with them: tokenize='porter unicode61'.
    QString declared;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'tesras_fts'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        declared = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The SQL text belongs to the statement, so it is copied into `declared` before this.
    sqlite3_finalize(st);
    static const QRegularExpression option(QStringLiteral("tokenize\\s*=\\s*'([^']*)'"));
    const QRegularExpressionMatch found = option.match(declared);
    if (!found.hasMatch()) return nullptr;
    const QStringList words = found.captured(1).split(u' ', Qt::SkipEmptyParts);
    fts5_api* api = fts5Of(db);
    if (words.isEmpty() || !api) return nullptr;
    // The first word names the tokenizer and the rest are its arguments: "porter unicode61" looks
    // up porter and passes it unicode61. The byte arrays own the characters `pointers` refers to
    // and must outlive xCreate.
    std::vector<QByteArray> arguments;
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.push_back(words[i].toUtf8());
    std::vector<const char*> pointers;
    for (const QByteArray& argument : arguments)
        pointers.push_back(argument.constData());
    auto tokenizer = std::make_unique<Tokenizer>();
    void* context = nullptr;
    // The order matters: xFindTokenizer fills in the method table that xCreate is then called
    // from.
    if (api->xFindTokenizer(api, words.front().toUtf8().constData(), &context, &tokenizer->methods) != SQLITE_OK ||
        tokenizer->methods.xCreate(context, pointers.data(), int(pointers.size()), &tokenizer->instance) != SQLITE_OK)
        return nullptr;
    // The constructor is private, out of reach of make_unique.
    return std::unique_ptr<TermStems>(new TermStems(std::move(tokenizer)));
}

TermStems::TermStems(std::unique_ptr<Tokenizer> tokenizer) : m_tokenizer(std::move(tokenizer)) {}

TermStems::~TermStems() = default;

QList<QByteArray> TermStems::tokensOf(QStringView term) const {
    // "text"*: the quotes' text, with a doubled quote standing for one.
    QString text = term.mid(1, term.size() - 3).toString();
    // The term must have its opening quote and its closing quote and star: "docs"* is 7
    // characters, and mid(1, 4) leaves docs.
    text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> tokens;
    m_tokenizer->methods.xTokenize(m_tokenizer->instance, &tokens, FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX,
                                   utf8.constData(), int(utf8.size()),
                                   [](void* into, int flags, const char* token, int bytes, int, int) {
                                       // A synonym at the same place is another way to match, not another token of the
                                       // phrase.
                                       if (!(flags & FTS5_TOKEN_COLOCATED))
                                           static_cast<QList<QByteArray>*>(into)->append(QByteArray(token, bytes));
                                       return SQLITE_OK;
                                   });
    return tokens;
}

std::vector<TermStems::Token> TermStems::tokensOfText(const QByteArray& utf8) const {
    std::vector<Token> tokens;
    m_tokenizer->methods.xTokenize(
        m_tokenizer->instance, &tokens, FTS5_TOKENIZE_DOCUMENT, utf8.constData(), int(utf8.size()),
        [](void* into, int flags, const char* token, int bytes, int start, int end) {
            // The token is given by pointer and length, so it is copied. Offsets span the original
            // word, not its stem: "serves" gives "serv" with start 0 and end 6.
            static_cast<std::vector<Token>*>(into)->push_back({.text = QByteArray(token, bytes),
                                                               .start = start,
                                                               .end = end,
                                                               .colocated = (flags & FTS5_TOKEN_COLOCATED) != 0});
            return SQLITE_OK;
        });
    return tokens;
}

} // namespace tesra::store
