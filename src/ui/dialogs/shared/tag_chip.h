#pragma once

#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <QWidget>

#include <functional>

namespace tesra::ui::dialogs {

// A chosen tag in a dialog's tags box: the tag in mono on a small chip and a trailing icon. With `onTap` the
// icon is a button of its own (the remove cross); without, it is only a mark (the lock of "secret"). The label
// itself takes no clicks.
class TagChip final : public QWidget {
    Q_OBJECT
public:
    TagChip(QString label, widgets::Glyph icon, std::function<void()> onTap, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] widgets::Glyph icon() const { return m_icon; }
    // The icon's button; null for a chip without a handler.
    [[nodiscard]] widgets::Hoverable* iconButton() const { return m_button; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] qreal iconBox() const;

    QString m_label;
    widgets::Glyph m_icon;
    widgets::Hoverable* m_button = nullptr;
};

// A suggested tag: the whole chip is a button that adds it. A plus and the tag in mono.
class AddTagChip final : public widgets::Hoverable {
    Q_OBJECT
public:
    AddTagChip(QString label, std::function<void()> onTap, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

} // namespace tesra::ui::dialogs
