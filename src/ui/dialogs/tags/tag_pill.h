#pragma once

#include "widgets/hoverable.h"

#include <functional>
#include <memory>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::ui::dialogs {

// One tag of the tags sheet: a 32 px pill with the name and its count, filled `accent` with a check while the
// tag filters the results. A click runs `onTap`; a long press or a right click runs `onEdit` (when given).
class TagPill final : public widgets::Hoverable {
    Q_OBJECT
public:
    TagPill(QString tag, int count, bool selected, std::function<void()> onTap, std::function<void()> onEdit,
            TimerSource& timers, QWidget* parent = nullptr);
    ~TagPill() override;

    [[nodiscard]] const QString& tag() const { return m_tag; }
    [[nodiscard]] bool isSelected() const { return m_selected; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_tag;
    int m_count;
    bool m_selected;
    std::function<void()> m_onEdit;
    TimerSource& m_timers;
    std::unique_ptr<TimerHandle> m_hold;
    bool m_held = false;
};

} // namespace tesra::ui::dialogs
