#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tesra::ui {

// A floating card of the picker: `surface` fill, a hairline `border` edge, rounded corners and the card shadow.
// The row menu and the sync popover are columns of controls in one.
class FloatingCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 12;
    explicit FloatingCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A transparent layer over the whole window that holds one floating card. It takes every press outside the
// card, left or right, and only closes the card with it: the first click elsewhere never reaches what lies
// below.
class OverlayLayer final : public QWidget {
    Q_OBJECT
public:
    OverlayLayer(std::function<void()> onDismiss, QWidget* window);

    // Shows `card` (the layer takes it) in place of the one shown, which goes.
    void setCard(QWidget* card);
    [[nodiscard]] QWidget* card() const { return m_card; }
    // A global rectangle in the layer's own coordinates.
    [[nodiscard]] QRect toLocal(const QRect& global) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_card;
};

// The row menu is this wide, or as wide as its longest entry needs.
inline constexpr int kMenuWidth = 150;
inline constexpr int kPopoverWidth = 230;

// Where the row menu's card of `width` goes (its top-left corner) in a window of `window` size, for an anchor in
// the window's coordinates: under the pointer or right-aligned under the "more" button, 6 px from the sides, and
// above the anchor when it would reach within 6 px of the bottom.
[[nodiscard]] QPoint menuOrigin(const QRect& anchor, bool atPointer, int height, QSize window, int width = kMenuWidth);
// Where the sync popover's card goes: from the badge's left edge, 6 px from the sides, below the badge or,
// near the bottom, above it.
[[nodiscard]] QPoint popoverOrigin(const QRect& anchor, int height, QSize window);

} // namespace tesra::ui
