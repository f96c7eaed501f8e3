#pragma once

#include "ui/paint/text_paint.h"

#include <QHash>

#include <memory>

namespace tesra::ui {

// The text styles of item views (result rows, mini rows, their chips and badges), made once and shared while
// any view holds them: rows measure their meta lines on every bind, and making fonts is not free.
struct ItemFonts {
    MeasuredFont title;       // sans 13, weight 500
    MeasuredFont titleMono;   // mono 12.5: untitled files, links, code
    MeasuredFont meta;        // mono 10.5
    MeasuredFont tag;         // mono 10
    MeasuredFont secretShown; // mono 13
    MeasuredFont secretMask;  // mono 13, spaced 1.4
    MeasuredFont badge;       // mono 9
    MeasuredFont miniTitle;   // sans 12.5
    MeasuredFont pill;        // mono 8.5, spaced 0.7
    qreal titleLineHeight;    // 1.4 x the size
    qreal titleMonoLineHeight;
    qreal digitsWidth;   // "0123456789" in the meta style: the least room a meta line keeps for its text
    TextRun secretWord;  // "Secret" of the secret badge
    TextRun snippetWord; // "snippet" of the mini row's pill

    ItemFonts();
    // Views hold the pointer, so the fonts go with the last view and never outlive the application.
    [[nodiscard]] static std::shared_ptr<const ItemFonts> shared();

    // `text` in one of the fonts above, shaped once and remembered: ages, devices, tags and counts repeat from
    // row to row, and shaping is most of what binding a row costs. UI thread only.
    [[nodiscard]] const TextRun& run(const MeasuredFont& font, const QString& text) const;
    // The same, cut with an ellipsis when wider than `maxWidth` (a cut text is not remembered).
    [[nodiscard]] TextRun runWithin(const MeasuredFont& font, const QString& text, qreal maxWidth) const;

private:
    mutable QHash<std::pair<const MeasuredFont*, QString>, TextRun> m_runs;
};

} // namespace tesra::ui
