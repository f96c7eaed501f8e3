#pragma once

#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace tesra::ui {

// One pill of the active filter strip: accent fill, on-accent ink, an optional leading icon, the text and a
// closing icon at 80 % opacity. A click anywhere on it runs its action.
class FilterPill final : public widgets::Hoverable {
    Q_OBJECT
public:
    FilterPill(std::optional<widgets::Glyph> icon, QString text, bool mono, std::function<void()> onTap,
               QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont font() const;

    std::optional<widgets::Glyph> m_icon;
    QString m_text;
    bool m_mono;
};

// The filters in force above the list: the date chip (when it has a label), one chip per active tag, and a plain
// "Clear" when two or more tags are on. The pills wrap onto further lines as the width needs.
class ActiveFilters final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onClearDate;
        std::function<void(const QString& tag)> onRemoveTag;
        std::function<void()> onClearTags;
    };
    explicit ActiveFilters(Actions actions, QWidget* parent = nullptr);

    void setFilters(const std::optional<QString>& dateLabel, const QStringList& tags);
    [[nodiscard]] QList<QWidget*> pills() const { return m_pills; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the pills out at `width` and answers the height they take; moves them only when `place`.
    int flow(int width, bool place) const;

    Actions m_actions;
    std::optional<QString> m_dateLabel;
    QStringList m_tags;
    QList<QWidget*> m_pills;
};

} // namespace tesra::ui
