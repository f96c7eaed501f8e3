#pragma once

#include "widgets/text_label.h"

namespace tesra::ui::dialogs {

// Wrapped text cut after `maxLines` lines, the last one ending in an ellipsis when more follows.
class ClampedText final : public QWidget {
    Q_OBJECT
public:
    ClampedText(QString text, widgets::TextLabel::StyleFn style, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QStringList linesFor(int width) const;

    QString m_text;
    widgets::TextLabel::StyleFn m_style;
    int m_maxLines;
};

} // namespace tesra::ui::dialogs
