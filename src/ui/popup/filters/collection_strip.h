#pragma once

#include "ui/popup/filters/collections.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <QHash>
#include <QPoint>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace tesra::ui {

// One collection: a pill with the icon, the label and the count (in `hint`); hovered it fills with
// `ghostHover` and inks in `text`.
class CollectionChip final : public widgets::Hoverable {
    Q_OBJECT
public:
    explicit CollectionChip(QWidget* parent = nullptr);

    void bind(const Collection& collection, int count, std::function<void()> onTap);
    [[nodiscard]] QString tag() const { return m_tag; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::Glyph m_icon = 0;
    QString m_label;
    QString m_tag;
    int m_count = 0;
};

// A sideways scroller: a wheel or trackpad turn moves it by its vertical delta (else its horizontal one), the
// mouse drags it along, and an edge with more beyond it fades out over the item it cuts (at least 12 px).
class HScroll : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kFade = 12;
    explicit HScroll(QWidget* parent = nullptr);

    // Lets a press on `child` start a drag of the strip; a press that became a drag is no click.
    void watchForDrag(QWidget* child);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFade();
    [[nodiscard]] int cutAtEdge(bool left) const;

    QWidget* m_fadeLeft;
    QWidget* m_fadeRight;
    std::optional<QPoint> m_pressAt;
    int m_pressOffset = 0;
    bool m_dragging = false;
};

// The strip of present collections, in table order; chips are reused as the counts change.
class CollectionStrip final : public HScroll {
    Q_OBJECT
public:
    explicit CollectionStrip(std::function<void(const QString& tag)> onTap, QWidget* parent = nullptr);

    // The collections whose tag has a count, in table order.
    void setCounts(const QHash<QString, int>& counts);
    [[nodiscard]] QList<CollectionChip*> chips() const;

private:
    std::function<void(const QString&)> m_onTap;
    QWidget* m_content;
    QList<CollectionChip*> m_chips;
};

} // namespace tesra::ui
