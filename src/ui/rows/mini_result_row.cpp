/*
 * Shows one item as a compact single-line row: a leading picture or glyph, the title, and small
 * markers at the right. bind() stores the fields and calls relayout(), which computes the marker
 * boxes and the title run; paintEvent() then draws from those stored boxes without measuring
 * again. Anything that changes the fields or the width must therefore pass through relayout().
 * Hover and press state live in the row and affect the edit icon and click detection, not the
 * positions of the other parts.
 */
#include "ui/rows/mini_result_row.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/paint/item_fonts.h"
#include "ui/rows/row_glyphs.h"
#include "ui/tiles/photo_thumb.h"
#include "ui/tiles/short_text_glyph.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"
#include "widgets/hoverable.h"
#include "widgets/shard_painter.h"

#include <QMouseEvent>
#include <QPainter>

namespace tesra::ui {

using models::Tesra;
using theme::TesraColors;

namespace {

constexpr qreal kPadX = 9;
constexpr qreal kLead = 20;
constexpr qreal kGap = 8;
constexpr qreal kDot = 6;
constexpr qreal kGem = 12;
constexpr int kEditWidth = 22;

// The edit icon: a click of its own that never reaches the row.
class EditSlot final : public widgets::Hoverable {
public:
    explicit EditSlot(QWidget* parent) : Hoverable(parent) {
        setSwallowTaps(true);
        setKeyboardActivation(false);
        setObjectName(QStringLiteral("editButton"));
        setAccessibleName(QStringLiteral("Edit"));
    }
    // Set by the row in bind(), so the icon's ink matches the selected title.
    bool selected = false;

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = theme::TesraTheme::lookup(this);
        QPainter p(this);
        widgets::paintGlyph(p, QRectF(rect()), RowGlyphs::edit, 13, selected ? c.selectedText : c.textSecondary);
    }
};

void paintChit(QPainter& p, const QRectF& box, const QColor& fill, const QColor& border, widgets::Glyph glyph,
               const QColor& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps it sharp and
    // inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    p.restore();
    widgets::paintGlyph(p, box, glyph, 12, ink);
}

} // namespace

// The cache is kept by reference and must outlive the row.
MiniResultRow::MiniResultRow(ThumbnailCache& thumbs, QWidget* parent)
    : QWidget(parent), m_thumbs(thumbs), m_fonts(ItemFonts::shared()), m_edit(new EditSlot(this)) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    static_cast<EditSlot*>(m_edit)->setOnTap([this] {
        // The callback is copied before it runs. It may lead to a new bind(), which replaces
        // m_fields and would otherwise destroy the function while it is executing. The hover and
        // tap handlers do the same.
        if (auto onEdit = m_fields.onEdit) onEdit();
    });
    m_edit->hide();
    // A thumbnail can arrive after the row was painted. The signal reaches each connected row, so
    // the path check limits the repaint to rows showing that image.
    connect(&m_thumbs, &ThumbnailCache::ready, this, [this](const QString& path) {
        if (m_fields.localImagePath == path) update();
    });
}

MiniResultRow::~MiniResultRow() = default;

// First match wins: a photo takes the thumbnail slot even before it has a local path, and a file
// that also has attachments gets the file chit.
MiniResultRow::Leading MiniResultRow::leadingFor(const Tesra& item, bool hasImagePath) {
    if (item.kind == models::Kind::photo || hasImagePath) return Leading::thumbnail;
    if (item.isSecret()) return Leading::secretChit;
    if (item.kind == models::Kind::file) return Leading::fileChit;
    if (item.hasAttachments()) return Leading::attachmentChit;
    return Leading::bare;
}

void MiniResultRow::bind(MiniResultRowFields fields) {
    m_fields = std::move(fields);
    static_cast<EditSlot*>(m_edit)->selected = m_fields.selected;
    relayout();
    update();
}

int MiniResultRow::editSlotWidth() const { return m_fields.onEdit ? kEditWidth : 0; }

// Shows the icon only when editing is possible and the row is hovered or selected, so it has to be
// called again when any of these changes.
void MiniResultRow::placeEditSlot() {
    const bool shown = m_fields.onEdit && (m_hovered || m_fields.selected);
    m_edit->setGeometry(int(width() - kPadX - kEditWidth), 0, kEditWidth, kHeight);
    m_edit->setVisible(shown);
    m_edit->update();
}

void MiniResultRow::resizeEvent(QResizeEvent*) { relayout(); }

// With a width of 300, an edit callback and only the dot showing, the right edge goes from 291 to
// 261, the dot takes 255 to 261, and the title runs from 38 to 247.
void MiniResultRow::relayout() {
    placeEditSlot();
    // Markers from the right end: edit slot, gem, pill, dot; the title takes what is left.
    const ItemFonts& f = *m_fonts;
    const qreal mid = kHeight / 2.0;
    qreal right = width() - kPadX;
    // The space is reserved whenever editing is possible, even while the icon is hidden, so the
    // markers and the title do not jump on hover.
    if (m_fields.onEdit) right -= kEditWidth + kGap;
    // Cleared on each pass because an empty box is how paintEvent() knows that a marker is absent;
    // a stale one would show the previous item's marker.
    m_gem = m_pill = m_dot = QRectF();
    if (m_fields.item.promoted) {
        // The height is fixed and the width follows from the shard's design proportions, so the
        // gem is not distorted.
        const qreal w = kGem * widgets::shard::kDesignWidth / widgets::shard::kDesignHeight;
        right -= w;
        m_gem = QRectF(right, mid - kGem / 2, w, kGem);
        right -= kGap;
    }
    if (hasPill()) {
        // The extra 12 px are the 6 px insets on each side that paintEvent() takes off again when
        // it draws the word.
        const QSizeF pill(f.snippetWord.width() + 12, f.pill.height() + 4);
        right -= pill.width();
        m_pill = QRectF(right, mid - pill.height() / 2, pill.width(), pill.height());
        right -= kGap;
    }
    if (m_fields.unsynced) {
        right -= kDot;
        m_dot = QRectF(right, mid - kDot / 2, kDot, kDot);
        right -= kGap;
    }
    const qreal left = kPadX + kLead + 9;
    // On a very narrow row the markers can pass the title's left edge; the width then stops at 0
    // instead of going negative.
    m_titleBox = QRectF(left, 0, std::max<qreal>(0, right - left), kHeight);
    m_title = TextRun(title(), f.miniTitle, m_titleBox.width());
}

void MiniResultRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    placeEditSlot();
    update();
    // A row that is already selected does not report the hover again.
    if (!m_fields.selected) {
        if (auto onHover = m_fields.onHover) onHover();
    }
    QWidget::enterEvent(event);
}

void MiniResultRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    // Leaving the row drops a pending press, so a later release cannot count as a click.
    m_pressed = false;
    placeEditSlot();
    update();
    QWidget::leaveEvent(event);
}

void MiniResultRow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    // Other buttons are ignored here, which lets the press travel on to the parent widget.
    event->setAccepted(m_pressed);
}

void MiniResultRow::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press that began on this row and a left release inside it; dragging off
    // before letting go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!click) return;
    if (auto onTap = m_fields.onTap) onTap();
}

void MiniResultRow::paintEvent(QPaintEvent*) {
    const TesraColors& c = theme::TesraTheme::lookup(this);
    const ItemFonts& f = *m_fonts;
    const Tesra& item = m_fields.item;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fields.selected) {
        QColor fill = c.accent;
        fill.setAlphaF(0.15f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }

    const qreal mid = kHeight / 2.0;
    const QRectF lead(kPadX, mid - kLead / 2, kLead, kLead);
    // Uses the same choice as leadingFor(), so a new Leading value needs a case here as well.
    switch (leadingFor(item, m_fields.localImagePath.has_value())) {
    case Leading::thumbnail:
        paintPhotoThumb(p, lead.topLeft(), m_fields.localImagePath, kLead, 5, c, m_thumbs);
        break;
    case Leading::secretChit:
        paintChit(p, lead, c.secretBg, c.secretBorder, ItemGlyphs::secretTile, c.secretIcon);
        break;
    case Leading::fileChit:
        paintChit(p, lead, c.field, c.border, fileIconFor(item.filename), c.textSecondary);
        break;
    case Leading::attachmentChit:
        paintChit(p, lead, c.field, c.border, attachmentGlyph(item), c.textSecondary);
        break;
    case Leading::bare: {
        // Centres a 15 px glyph in the 20 px lead box, leaving 2.5 px on each side.
        const QRectF glyph(lead.center() - QPointF(7.5, 7.5), QSizeF(15, 15));
        if (const auto g = textGlyph(item))
            widgets::paintGlyph(p, glyph, *g, 15, c.textSecondary);
        else
            paintShortTextGlyph(p, glyph, c.textSecondary);
        break;
    }
    }

    if (!m_gem.isEmpty()) {
        p.save();
        p.translate(m_gem.topLeft());
        widgets::shard::paint(p, m_gem.size(), c.accent, true);
        p.restore();
    }
    if (!m_pill.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.chip);
        p.drawRoundedRect(m_pill, 6, 6);
        f.snippetWord.draw(p, m_pill.adjusted(6, 0, -6, 0), c.chipText);
    }
    if (!m_dot.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accentText);
        p.drawEllipse(m_dot);
    }
    m_title.draw(p, m_titleBox, m_fields.selected ? c.selectedText : c.text);
}

} // namespace tesra::ui
