#pragma once

#include "widgets/glyph.h"

#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QRect;
class QWidget;

namespace tesra::theme {
struct TesraColors;
}

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::gallery {

// The full-width main action of the gallery's account cards: 40 high, filled. Enabled, a press does nothing;
// disabled, it has no handler and shows the disabled look.
[[nodiscard]] widgets::GhostButton* ctaButton(const QString& label, bool enabled, QWidget* parent);

// The account cards' frame: the window background with a 1 px edge and square corners, as the card stands in
// for a whole window.
void paintCardFrame(QPainter& painter, const QRect& rect, const theme::TesraColors& colors);

// A field's label: upper-cased, in the label style.
[[nodiscard]] widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent);

// A drawing of a passphrase field, in which nothing can be typed: a box with corners of radius 12, an optional
// leading icon, a row of bullets and, when asked, the eye at the end. The focused edge is the accent colour with
// the selected shadow; the danger edge says the last passphrase was wrong.
class DrawnPassField final : public QWidget {
    Q_OBJECT
public:
    enum class Edge { plain, focused, danger };
    struct Look {
        Edge edge = Edge::plain;
        int bullets = 12;
        qreal spacing = 1.4;
        std::optional<widgets::Glyph> lead;
        bool eye = true;
    };

    explicit DrawnPassField(Look look, QWidget* parent = nullptr);
    [[nodiscard]] const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace tesra::ui::gallery
