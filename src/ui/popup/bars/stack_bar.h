#pragma once

#include "models/tesra.h"
#include "widgets/hairline_box.h"

#include <functional>

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

class BarChip;
class EndAlignedRow;

struct StackBarActions {
    std::function<void(const QString& uid)> onRemove;
    std::function<void()> onReverse;
    std::function<void()> onClear;
};

// The paste stack above the list: how many items wait, one chip per queued item in queue order (each with its
// own close glyph), "Reverse" when more than one waits, and "Clear". Chips are made again only when the queue
// changes.
class StackBar final : public widgets::HairlineBox {
    Q_OBJECT
public:
    static constexpr qreal kChipLabelWidth = 110;

    explicit StackBar(StackBarActions actions, QWidget* parent = nullptr);

    void setQueue(const QList<models::Tesra>& queue);
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QList<BarChip*> chips() const;
    [[nodiscard]] widgets::GhostButton* reverseButton() const { return m_reverse; }
    [[nodiscard]] widgets::GhostButton* clearButton() const { return m_clear; }

private:
    StackBarActions m_actions;
    widgets::TextLabel* m_count;
    EndAlignedRow* m_row;
    QList<BarChip*> m_chips;
    widgets::GhostButton* m_reverse = nullptr;
    widgets::GhostButton* m_clear = nullptr;
    QStringList m_shown; // the queue's uids the chips were made for
};

} // namespace tesra::ui
