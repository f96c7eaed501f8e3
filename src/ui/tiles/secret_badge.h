#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

#include <memory>

class QPainter;

namespace tesra::ui {

struct ItemFonts;

// The "Secret" badge of a secret's row: the secret tag's glyph and the word on a chip.
[[nodiscard]] QSizeF secretBadgeSize(const ItemFonts& fonts);
void paintSecretBadge(QPainter& painter, const QPointF& topLeft, const theme::TesraColors& c, const ItemFonts& fonts);

class SecretBadge final : public QWidget {
    Q_OBJECT
public:
    explicit SecretBadge(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const ItemFonts> m_fonts;
};

} // namespace tesra::ui
