#pragma once

#include <QPlainTextEdit>

namespace tesra::ui::dialogs {

// A multi-line input that grows with its text from `minHeight` up to `maxLines` lines and scrolls beyond.
class GrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minHeight, int maxLines, QWidget* parent = nullptr);

    void setLimits(int minHeight, int maxLines);
    // An optional cap on the whole height, whatever the lines (long read-only text).
    void setMaxBoxHeight(std::optional<int> height);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int wantedHeight() const;

    int m_minHeight;
    int m_maxLines;
    std::optional<int> m_maxBoxHeight;
    int m_lastHeight = -1;
};

} // namespace tesra::ui::dialogs
