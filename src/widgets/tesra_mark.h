#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

#include <optional>

namespace tesra::widgets {

class TextLabel;

// The gem at a given height (its width is 148/150 of that), in a colour or the gold gradient, filled or outlined.
class TesraMark : public QWidget {
    Q_OBJECT
public:
    TesraMark(qreal size, std::optional<QColor> color, bool filled, QWidget* parent = nullptr);

    // A new size changes the layout; a new colour only repaints.
    void setMarkSize(qreal size);
    void setColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> color() const { return m_color; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    std::optional<QColor> m_color;
    bool m_filled;
};

// The gold gem.
class TesraIcon final : public TesraMark {
    Q_OBJECT
public:
    explicit TesraIcon(qreal size, QWidget* parent = nullptr) : TesraMark(size, std::nullopt, true, parent) {}
};

// The gold gem followed by the product word, as narrow as its content.
class TesraWordmark : public QWidget {
    Q_OBJECT
public:
    // Without a colour the word takes the `text` token of the active set.
    TesraWordmark(qreal size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

private:
    TextLabel* m_word;
};

} // namespace tesra::widgets
