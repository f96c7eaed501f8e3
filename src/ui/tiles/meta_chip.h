#pragma once

#include "ui/paint/text_paint.h"
#include "widgets/hoverable.h"

#include <functional>
#include <memory>

namespace tesra::ui {

struct ItemFonts;

// A user tag in a row's meta line: its icon (when the tag has one) and the tag on a chip. A click runs `onTap`
// and never reaches the row.
class MetaChip final : public widgets::Hoverable {
    Q_OBJECT
public:
    MetaChip(QString tag, std::function<void()> onTap, QWidget* parent = nullptr);

    void setTag(const QString& tag);
    [[nodiscard]] const QString& tag() const { return m_tag; }

    // The chip's width: padding (and icon) plus the tag measured in mono 10 px by `measureMono10`.
    [[nodiscard]] static qreal widthFor(const QString& tag, const std::function<qreal(const QString&)>& measureMono10);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_tag;
    std::shared_ptr<const ItemFonts> m_fonts;
    TextRun m_run;
};

} // namespace tesra::ui
