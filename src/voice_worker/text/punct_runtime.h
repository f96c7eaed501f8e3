#pragma once

#include <QList>
#include <QString>

#include <stdexcept>
#include <vector>

namespace tesra::voice {

// What the punctuation network predicts for one window, per position (the beginning-of-sequence id is
// position 0): a punctuation class and the capitalisation flags of the piece's characters.
struct PunctPrediction {
    std::vector<qint64> classes;
    std::vector<std::vector<bool>> caps;
};

class PunctError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The punctuation network: ids of shape [1, T] in, a prediction per position out. Throws PunctError.
class PunctRuntime {
public:
    virtual ~PunctRuntime() = default;
    [[nodiscard]] virtual PunctPrediction run(const std::vector<qint64>& ids) = 0;
};

// One tokenizer piece: its vocabulary string (a leading U+2581 marks a word start), its id and the
// characters of the tokenized text it covers.
struct Piece {
    QString piece;
    qint64 id = 0;
    QString surface;
};

// The punctuation network's tokenizer. Throws PunctError.
class PieceTokenizer {
public:
    virtual ~PieceTokenizer() = default;
    [[nodiscard]] virtual QList<Piece> encode(const QString& text) = 0;
    [[nodiscard]] virtual qint64 bosId() const = 0;
    [[nodiscard]] virtual qint64 eosId() const = 0;
};

} // namespace tesra::voice
