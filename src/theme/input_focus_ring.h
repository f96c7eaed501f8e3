#pragma once

#include <QObject>

class QWidget;

namespace tesra::theme {

// The focused border of a stock text input: an outline of radius 12 in `accent`, 1.5 px wide. Style sheets draw
// borders in whole pixels only (1.5 px came out as 2, and the wider border pushed the text inward on focus), so
// the sheet keeps a 1 px border in both states and this paints the focused outline over it, after the input has
// painted itself.
class InputFocusRing final : public QObject {
    Q_OBJECT
public:
    // Gives `input` the ring; does nothing for an input that has one or that sits inside a spin or combo box
    // (whose own frame is the outline).
    static void attach(QWidget* input);
    // Keeps `input` without the ring, also when it is polished later: an input that sits inside a box drawn
    // around it (the tag input among its chips) has no outline of its own.
    static void exclude(QWidget* input);

    static constexpr qreal kWidth = 1.5;
    static constexpr qreal kRadius = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace tesra::theme
