#pragma once

#include "theme/tesra_colors.h"
#include "ui/paint/text_paint.h"
#include "ui/rows/meta_line.h"
#include "ui/rows/result_row_fields.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace tesra {
class Clock;
}
namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

class ActionCluster;
class BadgeArea;
class MetaChip;
class RowMemory;
class TagLink;
class ThumbnailCache;
struct ItemFonts;

// One 84 px row of the picker's result list: the tile, the title (or a masked secret), the meta line, the
// trailing status and buttons, and on the selected row the action cluster. The row is bound again whenever
// the list changes and updates in place; its texts, tile and status are painted, its clickable pieces are
// child controls whose clicks never select the row. Reveals and the double-click memory live in the shared
// RowMemory under the item's uid, so a row rebound to another item starts masked.
class ResultRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    static constexpr qint64 kDoubleClickMs = 500;

    ResultRow(const Clock& clock, RowMemory& memory, ThumbnailCache& thumbs, QWidget* parent = nullptr);
    ~ResultRow() override;

    void bind(ResultRowFields fields);
    [[nodiscard]] const ResultRowFields& fields() const { return m_fields; }

    // A drag started from the row: the press that began it is not a click.
    void cancelPress() { m_pressed = false; }

    // What the row shows now, as laid out (for tests and tools).
    [[nodiscard]] const MetaLine& metaLine() const { return m_layout.meta; }
    [[nodiscard]] const QStringList& titleLines() const { return m_layout.title.lines(); }
    [[nodiscard]] QString secretLine() const { return m_layout.secretLine; }
    [[nodiscard]] QString secretLabel() const { return m_layout.secretLabel; }
    [[nodiscard]] bool monoTitle() const { return m_layout.monoTitle; }
    [[nodiscard]] TrailingStatus trailingStatus() const { return m_layout.status; }
    [[nodiscard]] bool isRevealed() const;
    [[nodiscard]] bool spinnerRunning() const { return m_spin.isActive(); }

    [[nodiscard]] QSize sizeHint() const override { return {520, kHeight}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Layout {
        QRectF tile;
        qreal bodyLeft = 0;
        qreal bodyWidth = 0;
        // Secret rows.
        QString secretLine;
        bool secretShown = false;
        TextRun secretLineRun;
        QRectF secretLineRect;
        QString secretLabel;
        TextRun secretLabelRun;
        QRectF secretLabelRect;
        // Other rows.
        WrappedText title;
        bool monoTitle = false;
        qreal titleTop = 0;
        MetaLine meta;
        QRectF metaBox;  // the whole meta line
        QRectF metaIcon; // ring or warning glyph of a status line
        TextRun metaRun; // left text or status text
        QRectF metaText;
        TextRun attachRun;
        QRectF attachIcon;
        QRectF attachCount;
        TextRun moreRun;
        QRectF more;
        QRectF metaBadge; // the clickable part of a status line
        // Trailing part.
        TrailingStatus status = TrailingStatus::none;
        QRectF statusIcon; // ring, warning glyph, gem or secret badge
    };

    void relayout();
    void layoutSecret(qreal midY);
    void layoutTitleAndMeta(qreal midY);
    qreal layoutTrailing(); // answers the trailing part's left edge
    void placeTags(qreal x, qreal top, qreal height);
    void placeCluster();
    void updateSpinner();
    [[nodiscard]] bool needsSpinner() const;
    void tap(Qt::KeyboardModifiers modifiers);
    void syncBadgeTapped(QWidget* area);
    void paintMeta(QPainter& p, const theme::TesraColors& c, qreal spin) const;
    void paintTrailingStatus(QPainter& p, const theme::TesraColors& c, qreal spin) const;

    const Clock& m_clock;
    RowMemory& m_memory;
    ThumbnailCache& m_thumbs;
    std::shared_ptr<const ItemFonts> m_fonts;
    ResultRowFields m_fields;
    Layout m_layout;
    bool m_hovered = false;
    bool m_pressed = false;
    QTimer m_spin;

    widgets::GhostButton* m_reveal;
    widgets::GhostButton* m_link;
    widgets::GhostButton* m_file;
    widgets::GhostButton* m_copy;
    QList<MetaChip*> m_chips;
    QList<TagLink*> m_tagLinks;
    BadgeArea* m_metaBadge;
    BadgeArea* m_statusBadge;
    ActionCluster* m_cluster = nullptr;
};

} // namespace tesra::ui
