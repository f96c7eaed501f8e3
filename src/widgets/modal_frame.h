#pragma once

#include "widgets/ghost_button.h"
#include "widgets/glyph.h"
#include "widgets/hairline_box.h"

#include <QWidget>

namespace tesra::widgets {

class TextLabel;
class GlyphView;

// The box of every modal of the picker window: `surface` fill, radius 18, a 1 px `border` edge and the window
// shadow. Its children are laid out by the dialog that uses it.
class ModalFrame : public QWidget {
    Q_OBJECT
public:
    explicit ModalFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The header row of a modal: leading icon, a one-line title that ends in an ellipsis when too long, and a
// close button that always stays visible.
class DialogHeader : public HairlineBox {
    Q_OBJECT
public:
    DialogHeader(QWidget* leadingIcon, const QString& title, std::function<void()> onClose, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] GhostIconButton* closeButton() const { return m_close; }

private:
    TextLabel* m_title;
    GhostIconButton* m_close;
};

} // namespace tesra::widgets
