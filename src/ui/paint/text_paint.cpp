#include "ui/paint/text_paint.h"

#include <QPainter>
#include <QTextLayout>

namespace tesra::ui {

void drawTextLine(QPainter& p, const QRectF& box, const QString& text, const MeasuredFont& font, const QColor& color) {
    const QString shown =
        font.width(text) <= box.width() ? text : font.metrics.elidedText(text, Qt::ElideRight, box.width());
    p.setFont(font.font);
    p.setPen(color);
    const qreal baseline = box.top() + (box.height() - font.height()) / 2 + font.metrics.ascent();
    p.drawText(QPointF(box.left(), baseline), shown);
}

QStringList wrapLines(const QString& text, const MeasuredFont& font, qreal width, int maxLines) {
    if (text.isEmpty() || maxLines <= 0) return {};
    QString prepared = text;
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, font.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        if (lines.size() == maxLines - 1) {
            // The last line holds whatever is left, on one line.
            QString rest = prepared.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            lines.append(font.metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        QString piece = prepared.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace tesra::ui
