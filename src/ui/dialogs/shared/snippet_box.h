#pragma once

#include "widgets/hoverable.h"

namespace tesra::ui::dialogs {

// The "Save as snippet" switch card: a box glyph, the title over one line of explanation and, in the editor, the
// snippet glyph at the right. The whole card is the switch; the owner keeps the state and calls `setOn`.
class SnippetBox final : public widgets::Hoverable {
    Q_OBJECT
public:
    SnippetBox(QString subtitle, bool trailingGlyph, std::function<void()> onTap, QWidget* parent = nullptr);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_subtitle;
    bool m_trailingGlyph;
    bool m_on = false;
};

} // namespace tesra::ui::dialogs
