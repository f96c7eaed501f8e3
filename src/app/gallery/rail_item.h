#pragma once

#include "widgets/hoverable.h"

class QVariantAnimation;

namespace tesra::theme {
class CastShadow;
}

namespace tesra::app {

// One entry of the gallery's rail: a 13 px label on a card with corner radius 8 that takes the selected look
// (selected-card fill, accent outline, selected shadow, weight 600) or the hover fill, fading between them.
class RailItem final : public widgets::Hoverable {
    Q_OBJECT
public:
    RailItem(QString label, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(qreal selected, qreal hovered);

    QString m_label;
    bool m_selected = false;
    // How far the selected and hover looks are shown, 0 to 1.
    qreal m_selectedMix = 0;
    qreal m_hoverMix = 0;
    QVariantAnimation* m_fade;
    theme::CastShadow* m_shadow;
    qreal m_fromSelected = 0, m_fromHover = 0, m_toSelected = 0, m_toHover = 0;
};

} // namespace tesra::app
