#pragma once

#include <QAbstractScrollArea>
#include <QHash>

#include <functional>

namespace tesra::ui {

// A vertical list of equal rows that builds widgets only for the rows in view and binds them again as the list
// scrolls or its data changes: a thousand loaded results cost what a screenful does. An optional footer widget
// (the load-more row) follows the last row. Keys are left to the window around it.
class VirtualList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Shape {
        int rowHeight = 84;
        int insetX = 0; // left and right of every row
        int insetY = 0; // above the first row and below the last
    };
    // Makes one row widget (a child of the viewport) and binds one to a row index.
    using MakeRow = std::function<QWidget*(QWidget* viewport)>;
    using BindRow = std::function<void(QWidget* row, int index)>;

    VirtualList(Shape shape, MakeRow make, BindRow bind, QWidget* parent = nullptr);

    // A widget shown after the last row while `setRows` says so; the list owns it.
    void setFooter(QWidget* footer, int height);

    // The number of rows and whether the footer follows them; binds every row in view again.
    void setRows(int count, bool footer);
    // Binds the rows in view again, for data that changed without a change of count.
    void rebindAll();
    // Drops every row widget; the next layout makes new ones (their collaborators changed).
    void discardRows();

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] const Shape& shape() const { return m_shape; }
    // The widget showing row `index`, or null when that row is not in view.
    [[nodiscard]] QWidget* rowWidget(int index) const { return m_shown.value(index); }
    [[nodiscard]] QList<int> shownRows() const;
    // How many row widgets exist, shown or kept for reuse.
    [[nodiscard]] int builtRows() const { return int(m_shown.size() + m_spare.size()); }

    [[nodiscard]] int offset() const;
    [[nodiscard]] int maxOffset() const;
    [[nodiscard]] int viewportHeight() const;
    // Moves to `offset` at once, limited to 0 .. maxOffset.
    void jumpTo(int offset);
    // The list's top moved down on screen by `dy` (up when negative), as when a bar comes or goes above it:
    // scrolls by as much, so every row stays where it was. A list too short to scroll that far gets room below
    // its last row; the room goes again as soon as the offset no longer needs it.
    void holdRows(int dy);

signals:
    // The offset moved (the user scrolled, or the list jumped).
    void scrolled();
    // The rows in view changed: a scroll, a resize or a new row count.
    void laidOut();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateRange();
    [[nodiscard]] int rowsHeight() const;
    void layoutRows(bool rebind);

    Shape m_shape;
    MakeRow m_make;
    BindRow m_bind;
    int m_count = 0;
    bool m_footerShown = false;
    QWidget* m_footer = nullptr;
    int m_footerHeight = 0;
    int m_room = 0;               // below the rows, for an offset that holds them in place (holdRows)
    QHash<int, QWidget*> m_shown; // row index -> its widget
    QList<QWidget*> m_spare;
};

} // namespace tesra::ui
