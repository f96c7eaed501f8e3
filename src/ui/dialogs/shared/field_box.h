#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

namespace tesra::ui::dialogs {

// The box around a dialog's inputs and tag chips: filled `field` by default, radius 12, a 1 px
// `borderStrong` edge or, when `accentEdge`, a 1.5 px `accent` one. Children are laid out by the caller.
class FieldBox final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        theme::ColorFn fill = theme::token(&theme::TesraColors::field);
        bool accentEdge = false;
        std::optional<theme::ColorFn> edge = theme::token(&theme::TesraColors::borderStrong); // none: no edge
        qreal radius = 12;
    };

    explicit FieldBox(QWidget* parent = nullptr);
    FieldBox(Look look, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace tesra::ui::dialogs
