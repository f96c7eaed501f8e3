#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

class QPainter;

namespace tesra::ui {

// The "Secret" badge of a secret's row: the secret tag's glyph and the word on a chip.
[[nodiscard]] QSizeF secretBadgeSize();
void paintSecretBadge(QPainter& painter, const QPointF& topLeft, const theme::TesraColors& c);

class SecretBadge final : public QWidget {
    Q_OBJECT
public:
    explicit SecretBadge(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tesra::ui
