#pragma once

#include "voice_worker/text/punct_runtime.h"

#include <memory>

namespace sentencepiece {
class SentencePieceProcessor;
}

namespace tesra::voice {

// The punctuation network's SentencePiece vocabulary.
class SentencePieceTokenizer final : public PieceTokenizer {
public:
    // Throws PunctError when the model does not load.
    explicit SentencePieceTokenizer(const QString& modelFile);
    ~SentencePieceTokenizer() override;

    QList<Piece> encode(const QString& text) override;
    qint64 bosId() const override;
    qint64 eosId() const override;

private:
    std::unique_ptr<sentencepiece::SentencePieceProcessor> m_processor;
};

} // namespace tesra::voice
