#pragma once

#include "voice_worker/text/punct_runtime.h"

#include <QString>

#include <memory>
#include <optional>

namespace tesra::voice {

// Restores punctuation and capitalisation with a small network over tokenizer pieces. The words never
// change: a result whose words differ from its input is thrown away for the input.
class Punctuator {
public:
    static constexpr int kWindow = 254; // pieces per network run, between the sequence markers
    static constexpr int kStride = 222;
    static inline const QString kNetworkFile = QStringLiteral("punct_cap_seg_en.onnx");
    static inline const QString kTokenizerFile = QStringLiteral("spe_32k_lc_en.model");

    Punctuator(std::unique_ptr<PieceTokenizer> tokenizer, std::unique_ptr<PunctRuntime> runtime)
        : m_tokenizer(std::move(tokenizer)), m_runtime(std::move(runtime)) {}

    // The network and tokenizer of the model folder. Throws PunctError with the sentence the worker logs.
    [[nodiscard]] static std::unique_ptr<Punctuator> load(const QString& folder, int threads = 4);

    struct Restored {
        QString text;
        std::optional<QString> warning;
    };
    // Throws PunctError when the tokenizer or the network fails.
    [[nodiscard]] Restored restore(const QString& text);

private:
    std::unique_ptr<PieceTokenizer> m_tokenizer;
    std::unique_ptr<PunctRuntime> m_runtime;
};

} // namespace tesra::voice
