/*
 * Cuts the text into pieces, runs the network over overlapping windows of them and rebuilds the
 * text with the predicted capitals and marks. The loop over windows fills one slot per piece, and
 * the loop over pieces then writes the output from those slots. The rebuilt text is returned only
 * if its word list equals that of the input.
 */
#include "voice_worker/text/punctuator.h"

#include "voice_worker/text/onnx_punct_runtime.h"
#include "voice_worker/text/sentencepiece_tokenizer.h"
#include "voice_worker/text/words.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tesra::voice {

namespace {

// SentencePiece writes a space as U+2581, so a piece that begins with it begins a word.
constexpr QChar kWordStart(0x2581);
const QString kBoundaryChanged = QStringLiteral("Punctuation changed word boundaries; raw text retained.");

QString markFor(qint64 cls) {
    switch (cls) {
    case 2:
        return QStringLiteral(".");
    case 3:
        return QStringLiteral(",");
    case 4:
        return QStringLiteral("?");
    default:
        return {};
    }
}

struct PiecePrediction {
    // Real qualities are at least 1, so -1 lets the first window that covers a piece fill its
    // slot.
    int quality = -1;
    qint64 cls = 0;
    std::vector<bool> caps;
};

} // namespace

Punctuator::Restored Punctuator::restore(const QString& text) {
    if (text.trimmed().isEmpty()) return {QString(), std::nullopt};
    // Lower-casing drops the input's own capitals; those of the output come from the network's
    // flags and from raising the first character.
    const QList<Piece> pieces = m_tokenizer->encode(text.toLower());
    const qsizetype total = pieces.size();

    // Each piece keeps the prediction of the window where it lies farthest from an inner edge.
    std::vector<PiecePrediction> predicted(static_cast<std::size_t>(total));
    for (qsizetype start = 0; start < total; start += kStride) {
        const qsizetype length = std::min<qsizetype>(kWindow, total - start);
        std::vector<qint64> ids;
        ids.reserve(std::size_t(length + 2));
        ids.push_back(m_tokenizer->bosId());
        for (qsizetype j = start; j < start + length; ++j)
            ids.push_back(pieces[j].id);
        ids.push_back(m_tokenizer->eosId());
        const PunctPrediction out = m_runtime->run(ids);
        for (qsizetype j = start; j < start + length; ++j) {
            // An edge that is also the text's own edge counts as kWindow, since no context is cut
            // off there. With 300 pieces the windows cover 0-253 and 222-299: piece 237 scores 17,
            // then 16, and keeps the first prediction; piece 238 scores 16, then 17, and takes the
            // second.
            const int left = start == 0 ? kWindow : int(j - start + 1);
            const int right = start + length == total ? kWindow : int(start + length - j);
            const int quality = std::min(left, right);
            PiecePrediction& slot = predicted[std::size_t(j)];
            if (quality <= slot.quality) continue;
            // The start marker at index 0 shifts each piece's output by one.
            const auto position = std::size_t(j - start + 1);
            slot.quality = quality;
            // Output shorter than the window gives class 0 and no flags, so no mark and no
            // capitals.
            slot.cls = position < out.classes.size() ? out.classes[position] : 0;
            slot.caps = position < out.caps.size() ? out.caps[position] : std::vector<bool>{};
        }
        if (start + length >= total) break;
    }

    QString out;
    for (qsizetype j = 0; j < total; ++j) {
        const Piece& piece = pieces[j];
        const bool wordStart = piece.piece.startsWith(kWordStart);
        QString surface = piece.surface;
        std::size_t flag = 0;
        if (wordStart) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) out.append(QLatin1Char(' '));
            qsizetype lead = 0;
            while (lead < surface.size() && surface[lead].isSpace())
                ++lead;
            surface.remove(0, lead);
            flag = 1; // position 0 is the word-boundary marker's
        }
        const std::vector<bool>& caps = predicted[std::size_t(j)].caps;
        for (qsizetype i = 0; i < surface.size(); ++i, ++flag)
            out.append(flag < caps.size() && caps[flag] ? QString(surface[i]).toUpper() : QString(surface[i]));
        // A mark predicted inside a word is dropped, as it could split the word.
        const bool lastOfWord = j + 1 == total || pieces[j + 1].piece.startsWith(kWordStart);
        const QString mark = markFor(predicted[std::size_t(j)].cls);
        if (lastOfWord && !mark.isEmpty() && !surface.isEmpty() && !QStringLiteral(".,?!").contains(surface.back()))
            out.append(mark);
    }

    out = out.trimmed();
    if (!out.isEmpty()) {
        out.replace(0, 1, out.left(1).toUpper());
        // A final comma becomes the full stop, so "so," ends as "So." and not as "So,.".
        if (out.endsWith(QLatin1Char(','))) out.back() = QLatin1Char('.');
        if (!out.endsWith(QLatin1Char('.')) && !out.endsWith(QLatin1Char('?')) && !out.endsWith(QLatin1Char('!')))
            out.append(QLatin1Char('.'));
    }
    if (words(out) != words(text)) return {text, kBoundaryChanged};
    return {out, std::nullopt};
}

std::unique_ptr<Punctuator> Punctuator::load(const QString& folder, int threads) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(kNetworkFile)) || !QFileInfo::exists(dir.filePath(kTokenizerFile)))
        throw PunctError("Punctuation model missing. Retry Voice setup.");
    auto tokenizer = std::make_unique<SentencePieceTokenizer>(dir.filePath(kTokenizerFile));
    auto runtime = std::make_unique<OnnxPunctRuntime>(dir.filePath(kNetworkFile), threads);
    return std::make_unique<Punctuator>(std::move(tokenizer), std::move(runtime));
}

} // namespace tesra::voice
