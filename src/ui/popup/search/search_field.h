#pragma once

#include "widgets/hoverable.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace tesra::widgets {
class GlyphView;
class TooltipBubble;
} // namespace tesra::widgets

namespace tesra::ui {

// A small outlined key badge of the search field: "?" opens the help sheet, "Esc" only tells the key.
class KeyBadge final : public widgets::Hoverable {
    Q_OBJECT
public:
    KeyBadge(QString text, std::function<void()> onTap, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The search box row: the search icon (accent while the box has focus or text), the borderless box in the mono
// face, the "?" badge when a help action is given, and the "Esc" badge. Each edit by the user calls
// `onChanged` with the new text; text the window sets itself does not.
class SearchField final : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kPlaceholder = "Search tesras\u2026";

    explicit SearchField(std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* box() const { return m_box; }
    // The "?" badge; absent help (mini mode) hides it.
    void setHelp(std::function<void()> onHelp);
    [[nodiscard]] KeyBadge* helpBadge() const { return m_help; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcon();

    std::function<void(const QString&)> m_onChanged;
    widgets::GlyphView* m_icon;
    QLineEdit* m_box;
    KeyBadge* m_help;
    KeyBadge* m_esc;
};

} // namespace tesra::ui
