#pragma once

#include "widgets/glyph.h"
#include "widgets/hoverable.h"

namespace tesra::ui {

// A door of the onboarding flow: an icon in a small tinted square, a title, a one-line description and a
// chevron; it highlights while hovered and runs its action when pressed.
class DoorCard final : public widgets::Hoverable {
    Q_OBJECT
public:
    DoorCard(widgets::Glyph icon, QString title, QString description, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRectF descriptionBox(qreal width) const;

    widgets::Glyph m_icon;
    QString m_title;
    QString m_description;
};

} // namespace tesra::ui
