/*
 * Draws one attached file as a fixed-height row. The constructor picks the button's glyph from the
 * look and hands it the caller's callback; the row itself never changes on a tap. The button is a
 * child widget placed on resize, while everything else is painted by hand from the right edge
 * inwards, so painting and resizing must agree on the padding and button constants.
 */
#include "ui/dialogs/files/file_row.h"

#include "models/display_labels.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/icons/file_icons.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tesra::ui::dialogs {

using theme::TesraTheme;

namespace {
constexpr int kHeight = 42;
constexpr qreal kPadLeft = 14;
constexpr qreal kPadRight = 8;
constexpr int kButton = 26;
} // namespace

FileRow::FileRow(QString name, qint64 size, Look look, std::function<void()> onButton, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size), m_look(look) {
    setObjectName(QStringLiteral("fileRow"));
    setAccessibleName(m_name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button = new widgets::GhostIconButton({.icon = look == Look::marked ? DialogGlyphs::undo : DialogGlyphs::remove,
                                             .onTap = std::move(onButton),
                                             .size = kButton,
                                             .iconSize = 14,
                                             .tooltip = {}},
                                            this);
    m_button->setObjectName(QStringLiteral("fileRowButton"));
}

QSize FileRow::sizeHint() const { return {300, kHeight}; }

void FileRow::resizeEvent(QResizeEvent*) {
    // With the hinted 300 by 42 row the button lands at x = 300 - 8 - 26 = 266 and y = (42 - 26) /
    // 2 = 8.
    m_button->move(width() - int(kPadRight) - kButton, (height() - kButton) / 2);
}

void FileRow::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool added = m_look == Look::added;
    const bool marked = m_look == Look::marked;
    widgets::paintRoundedBox(p, rect(), 14, added ? c.chip : c.inset);
    const qreal mid = height() / 2.0;
    widgets::paintGlyph(p, QRectF(kPadLeft, mid - 7.5, 15, 15), fileIconFor(m_name), 15,
                        added    ? c.accent
                        : marked ? c.hint
                                 : c.textSecondary);

    QFont sizeFont = TesraTheme::mono(10.5).font();
    const QString size = models::humanBytes(m_size);
    const qreal sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
    // Right edge of the size text, 10 px short of the button: 256 in a 300 px row.
    const qreal right = width() - kPadRight - kButton - 10;
    p.setFont(sizeFont);
    p.setPen(added ? c.chipText : c.textFaint);
    p.drawText(QRectF(right - sizeWidth, 0, sizeWidth, height()), Qt::AlignRight | Qt::AlignVCenter, size);

    QFont nameFont = TesraTheme::sans(12.5).font();
    nameFont.setStrikeOut(marked);
    const qreal nameLeft = kPadLeft + 15 + 10;
    // The size is measured first and the name gets what is left, starting at 14 + 15 + 10 = 39. A
    // narrow row would make this negative, hence the floor of 0.
    const qreal nameWidth = std::max<qreal>(0, right - sizeWidth - 10 - nameLeft);
    p.setFont(nameFont);
    p.setPen(marked ? c.hint : c.text);
    p.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameWidth));
}

} // namespace tesra::ui::dialogs
