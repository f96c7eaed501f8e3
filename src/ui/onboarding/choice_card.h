#pragma once

#include "widgets/glyph.h"
#include "widgets/hoverable.h"

namespace tesra::ui {

// A selectable card of a chooser: an icon, a title, a subtitle and a selection dot at the right. The selected
// card is highlighted and its dot filled; a card under the pointer is tinted; a click runs its action.
class ChoiceCard final : public widgets::Hoverable {
    Q_OBJECT
public:
    ChoiceCard(widgets::Glyph icon, QString title, QString subtitle, std::function<void()> onTap,
               QWidget* parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool selected() const { return m_selected; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::Glyph m_icon;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};

} // namespace tesra::ui
