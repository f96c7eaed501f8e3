/*
 * Sizes a plain text input by its content. wantedHeight turns the count of wrapped lines into
 * pixels, and both size hints answer it, so a layout neither stretches nor squeezes the input.
 * Edits and width changes lead to a new count; m_lastHeight holds the height last seen there, so
 * that these two ask for a new layout only when it differs.
 */
#include "ui/dialogs/shared/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace tesra::ui::dialogs {

GrowingTextEdit::GrowingTextEdit(int minHeight, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minHeight(minHeight), m_maxLines(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    const auto regrow = [this] {
        const int h = wantedHeight();
        if (h != m_lastHeight) {
            m_lastHeight = h;
            updateGeometry();
        }
    };
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, regrow);
}

void GrowingTextEdit::setLimits(int minHeight, int maxLines) {
    m_minHeight = minHeight;
    m_maxLines = maxLines;
    updateGeometry();
}

void GrowingTextEdit::setMaxBoxHeight(std::optional<int> height) {
    m_maxBoxHeight = height;
    updateGeometry();
}

// m_maxLines must be at least 1, the lower bound of the clamp. The cap is applied last and wins
// over the minimum: 3 lines of 18 plus 8 of margins make 62, a minimum of 80 raises that to 80,
// and a cap of 50 cuts it to 50.
int GrowingTextEdit::wantedHeight() const {
    // The plain text layout measures its document in visual lines, wrapped at the current width.
    const qreal lines = std::clamp<qreal>(document()->documentLayout()->documentSize().height(), 1, m_maxLines);
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    const QMargins frame = contentsMargins();
    const qreal docMargin = 2 * document()->documentMargin();
    int height = int(std::ceil(lines * lineHeight + docMargin + frame.top() + frame.bottom()));
    height = std::max(height, m_minHeight);
    if (m_maxBoxHeight) height = std::min(height, *m_maxBoxHeight);
    return height;
}

QSize GrowingTextEdit::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), wantedHeight()}; }

QSize GrowingTextEdit::minimumSizeHint() const { return {60, wantedHeight()}; }

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the lines, which may change the height wanted.
    if (wantedHeight() != m_lastHeight) {
        // Recorded before the request, so that a resize which leaves the wanted height alone ends
        // the chain.
        m_lastHeight = wantedHeight();
        updateGeometry();
    }
}

} // namespace tesra::ui::dialogs
