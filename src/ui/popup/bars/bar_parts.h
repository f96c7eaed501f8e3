#pragma once

#include "ui/popup/filters/collection_strip.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <functional>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

// The small buttons of the bulk and paste-stack bars: icon and label, 26 px high, ghost or danger style.
[[nodiscard]] widgets::GhostButton* barButton(const QString& label, widgets::Glyph icon, std::function<void()> onTap,
                                              bool danger = false, QWidget* parent = nullptr);

// The controls of a bar, aligned to its right end; when they do not fit they scroll sideways and start at the
// right end, so the last ones stay in reach.
class EndAlignedRow final : public HScroll {
    Q_OBJECT
public:
    explicit EndAlignedRow(QWidget* parent = nullptr);
    // Adds a control after the others (the row takes it).
    void append(QWidget* control);
    // Takes every control away.
    void clear();
    [[nodiscard]] QWidget* content() const { return m_content; }

private:
    QWidget* m_content;
    bool m_atEnd = true;
};

// A small rounded box in the tag-chip colours with a hairline edge: a label in the mono style, an optional
// leading glyph, an optional close glyph. A click on the close glyph runs `onClose`; a click elsewhere runs
// `onTap`, and does nothing without one.
class BarChip final : public widgets::Hoverable {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<widgets::Glyph> icon;
        qreal maxLabelWidth = 0; // 0: the whole label
        std::function<void()> onTap;
        std::function<void()> onClose;
        bool edge = true;
    };
    explicit BarChip(Options options, QWidget* parent = nullptr);

    [[nodiscard]] const Options& options() const { return m_options; }
    void setLabel(const QString& label);
    // Presses the close glyph, as a click on it would.
    void close();
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] qreal labelWidth() const;

    Options m_options;
    widgets::Hoverable* m_close = nullptr;
};

} // namespace tesra::ui
