#pragma once

#include <QWidget>

#include <functional>

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

class BarChip;

// The separator chip's word for a combine separator: "newline", "space" or "comma".
[[nodiscard]] QString separatorLabel(const QString& separator);

// What the bulk bar shows: how many items are picked, and which optional actions the preferences turn on.
struct BulkBarFields {
    int count = 0;
    bool combineOn = false;
    QString separatorLabel; // "newline", "space" or "comma"
    bool stackOn = false;
};

struct BulkBarActions {
    std::function<void()> onCopy;
    std::function<void()> onKeep;
    std::function<void()> onTag;
    std::function<void()> onDelete;
    std::function<void()> onClear;
    std::function<void()> onCycleSeparator;
    std::function<void()> onCombine;
    std::function<void()> onStack;
};

// The strip above the list while rows are multi-selected: the count, then Copy, Keep, Tag, Delete and Clear,
// the separator chip and Combine while combining is on, and Stack while the paste stack is on. Updated in
// place. When the labelled buttons do not fit beside the count (the small window), they show their icons
// alone and say their labels as tooltips, so every action stays in sight.
class BulkBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit BulkBar(BulkBarActions actions, QWidget* parent = nullptr);

    void setFields(const BulkBarFields& fields);
    [[nodiscard]] QString countText() const;
    // The labels of the controls shown, in order (the separator chip by its label).
    [[nodiscard]] QStringList shownLabels() const;
    [[nodiscard]] widgets::GhostButton* button(const QString& label) const;
    [[nodiscard]] BarChip* separatorChip() const { return m_separator; }
    // The buttons show their icons alone.
    [[nodiscard]] bool compact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Labels the buttons when they all fit, else shows icons alone.
    void fitButtons();
    [[nodiscard]] QString labelOf(const widgets::GhostButton* button) const;

    widgets::TextLabel* m_count;
    QList<widgets::GhostButton*> m_buttons;
    QStringList m_labels;        // each button's label, shown or not
    QList<int> m_labelledWidths; // each button's width with its label
    bool m_compact = false;
    BarChip* m_separator;
};

} // namespace tesra::ui
