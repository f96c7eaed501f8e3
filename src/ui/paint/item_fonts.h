#pragma once

#include "ui/paint/text_paint.h"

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

    ItemFonts();
    // Views hold the pointer, so the fonts go with the last view and never outlive the application.
    [[nodiscard]] static std::shared_ptr<const ItemFonts> shared();
};

} // namespace tesra::ui
