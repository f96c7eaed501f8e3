#pragma once

#include "theme/tesra_colors.h"
#include "theme/text_style.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tesra::widgets {

// A text in one of the theme's text styles. The style is a function of the colour set, so the text takes its
// colour from the active set while painting and follows a theme change without being rebuilt. Line height and
// letter spacing follow the style exactly, which QLabel cannot do for plain text.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    using StyleFn = std::function<theme::TextStyle(const theme::TesraColors&)>;
    enum class Overflow { wrap, elide };

    // Throws std::invalid_argument for an empty `style`, as setStyle() does.
    TextLabel(QString text, StyleFn style, QWidget* parent = nullptr);

    // `style`, or std::invalid_argument when it is empty: for every widget built over a style.
    [[nodiscard]] static StyleFn requireStyle(StyleFn style);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    void setStyle(StyleFn style);
    void setOverflow(Overflow overflow);
    void setAlignment(Qt::Alignment alignment);
    // The style with the colours of the active set (light outside any theme).
    [[nodiscard]] theme::TextStyle currentStyle() const;
    // True when an eliding label cannot show its whole text at its current width.
    [[nodiscard]] bool isElided() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text's lines at `width`: wrapped, or one line for an eliding label.
    [[nodiscard]] QStringList linesFor(qreal width) const;
    [[nodiscard]] QStringList shapeLines(qreal width, const QFont& font) const;
    [[nodiscard]] qreal naturalWidth() const;

    QString m_text;
    StyleFn m_style;
    // The lines last worked out, for the width and font they were worked out at: wrapping shapes the whole text,
    // and layouts ask for the height at a width again and again, and every paint needs the lines.
    struct Lines {
        bool valid = false;
        qreal width = 0;
        QFont font;
        QStringList lines;
    };
    mutable Lines m_lines;
    Overflow m_overflow = Overflow::wrap;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace tesra::widgets
