/*
 * Loads a SentencePiece model and cuts text into pieces with it, turning a failed library status
 * into a PunctError.
 */
#include "voice_worker/text/sentencepiece_tokenizer.h"

#include <QFile>

#include <sentencepiece_processor.h>

namespace tesra::voice {

SentencePieceTokenizer::SentencePieceTokenizer(const QString& modelFile)
    : m_processor(std::make_unique<sentencepiece::SentencePieceProcessor>()) {
    const auto status = m_processor->Load(QFile::encodeName(modelFile).toStdString());
    if (!status.ok()) throw PunctError("tokenizer model did not load: " + status.ToString());
}

// Defaulted here because the header only forward-declares the processor, and unique_ptr needs the
// complete type to delete it.
SentencePieceTokenizer::~SentencePieceTokenizer() = default;

QList<Piece> SentencePieceTokenizer::encode(const QString& text) {
    // This form of the result carries each piece's surface, the stretch of input it covers, beside
    // its id; Punctuator rebuilds the text from the surfaces.
    sentencepiece::ImmutableSentencePieceText encoded;
    const auto status = m_processor->Encode(text.toStdString(), encoded.mutable_proto());
    if (!status.ok()) throw PunctError("tokenizer failed: " + status.ToString());
    QList<Piece> pieces;
    pieces.reserve(qsizetype(encoded.pieces_size()));
    for (const auto& piece : encoded.pieces())
        pieces.append(
            {QString::fromStdString(piece.piece()), qint64(piece.id()), QString::fromStdString(piece.surface())});
    return pieces;
}

qint64 SentencePieceTokenizer::bosId() const { return m_processor->bos_id(); }

qint64 SentencePieceTokenizer::eosId() const { return m_processor->eos_id(); }

} // namespace tesra::voice
