#pragma once

#include "models/tesra.h"
#include "theme/tesra_colors.h"
#include "widgets/glyph.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace tesra::ui {

class ThumbnailCache;
using widgets::Glyph;

// What the leading tile of a result row shows for an item.
struct TileFace {
    enum class Look { picture, secret, selected, plain };
    Look look = Look::plain;
    std::optional<Glyph> glyph; // none: the short-text wave
    qreal glyphSize = 18;
    bool hintGlyph = false; // kind other: its glyph is always `hint`

    friend bool operator==(const TileFace&, const TileFace&) = default;
};

inline constexpr qreal kTileSide = 44;
// Texts this long (content, else preview) show the long-text glyph instead of the wave.
inline constexpr qsizetype kLongTextLength = 250;

// The glyph of an item with attachments: the type of its one attachment, else the attachments glyph.
[[nodiscard]] Glyph attachmentGlyph(const models::Tesra& item);
// The glyph of a text item: its most telling tag's, else the long-text glyph for long texts; none for a short
// text (which shows the wave).
[[nodiscard]] std::optional<Glyph> textGlyph(const models::Tesra& item);

[[nodiscard]] TileFace tileFace(const models::Tesra& item, bool selected, bool hasImagePath);
// 44 px square, or the 50 px placeholder of a photo without a picture.
[[nodiscard]] QSizeF tileExtent(const models::Tesra& item, const std::optional<QString>& imagePath);
void paintTile(QPainter& painter, const QPointF& topLeft, const theme::TesraColors& c, const models::Tesra& item,
               bool selected, const std::optional<QString>& imagePath, ThumbnailCache& cache);

// The tile as a widget, for screens that lay it out among other widgets.
class Tile final : public QWidget {
    Q_OBJECT
public:
    explicit Tile(ThumbnailCache& cache, QWidget* parent = nullptr);
    void bind(models::Tesra item, bool selected, std::optional<QString> imagePath);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThumbnailCache& m_cache;
    models::Tesra m_item;
    bool m_selected = false;
    std::optional<QString> m_imagePath;
};

} // namespace tesra::ui
