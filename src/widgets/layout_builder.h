#pragma once

#include <QMargins>
#include <QString>
#include <qnamespace.h>

#include <concepts>
#include <initializer_list>
#include <utility>
#include <variant>

class QBoxLayout;
class QFormLayout;
class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;

// Nested layouts written as they look: `Column{noMargin, Spacing{8}, title, Row{cancel, Stretch{}, save}}`.
// Every builder makes the stock Qt layout the hand-written code would (QVBoxLayout, QHBoxLayout, QFormLayout)
// and sets only what its items ask for, so a screen moved onto it lays out to the same pixels. Items apply in
// order; widgets keep the parent they were made with.
namespace tesra::widgets::layout {

// Free space that grows with `factor` (QBoxLayout::addStretch).
struct Stretch {
    int factor = 1;
};
// A fixed gap of `pixels` at this point (QBoxLayout::addSpacing).
struct Space {
    int pixels;
};
// The gap between every two items of the layout (setSpacing). Without it the layout keeps Qt's default,
// which for a nested layout is its parent layout's spacing.
struct Spacing {
    int pixels;
};
// The layout's contents margins. Without it a nested layout has none and a widget's own layout the style's.
struct Margins {
    QMargins margins;
    constexpr Margins(int all) : margins(all, all, all, all) {}
    constexpr Margins(int left, int top, int right, int bottom) : margins(left, top, right, bottom) {}
};
inline constexpr Margins noMargin{0};
// A widget with a stretch factor or an alignment in its box.
struct Cell {
    QWidget* widget;
    int stretch = 0;
    Qt::Alignment align = {};
};

// Gives `widget` its object name (tests and the screenshot tool find widgets by it) and answers it, so a widget is
// made, named and placed in one item.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

class Layout;

// One entry of a builder: a widget, a layout (built or stock; the builder takes it over), free space or a
// setting of the layout.
class Item {
public:
    Item(QWidget* widget) : m_value(widget) {}
    Item(QLayout* layout) : m_value(layout) {}
    Item(Layout&& nested);
    Item(Stretch s) : m_value(s) {}
    Item(Space s) : m_value(s) {}
    Item(Spacing s) : m_value(s) {}
    Item(Margins m) : m_value(m) {}
    Item(Cell c) : m_value(c) {}

private:
    friend class Layout;
    friend class Box;
    friend class Form;
    std::variant<QWidget*, QLayout*, Stretch, Space, Spacing, Margins, Cell> m_value;
};

// What the builders share: owning the layout until a widget or another layout takes it.
class Layout {
public:
    Layout(Layout&&) noexcept;
    Layout& operator=(Layout&&) noexcept;
    ~Layout(); // a layout nobody took is deleted

    // Installs the layout on `host` and answers `host`, so a box and its contents read as one expression:
    // `m_buttons = Row{noMargin, retry, Stretch{}}.attachTo(new QWidget(this));`
    template <class W>
    W* attachTo(W* host) {
        install(host);
        return host;
    }

protected:
    explicit Layout(QLayout* layout);
    [[nodiscard]] QLayout* take();
    // Applies an item every kind of layout understands (settings); false for one the kind must place itself.
    bool applySetting(const Item& item);
    QLayout* m_layout;

private:
    friend class Item;
    void install(QWidget* host);
};

// Widgets and layouts in a QBoxLayout, top to bottom (Column) or start to end (Row).
class Box : public Layout {
protected:
    Box(QBoxLayout* box, std::initializer_list<Item> items);
};

class Column final : public Box {
public:
    Column(std::initializer_list<Item> items);
    // Hands the layout over, for a caller that adds it to a stock layout or fills it later.
    [[nodiscard]] QVBoxLayout* release();
};

class Row final : public Box {
public:
    Row(std::initializer_list<Item> items);
    [[nodiscard]] QHBoxLayout* release();
};

// One row of a form: a label (text or a widget of its own) and the field beside it.
struct Field {
    std::variant<QString, QWidget*> label;
    Item field;
};

// Labelled fields in a QFormLayout. A plain widget or layout item spans both columns.
class Form final : public Layout {
public:
    class Entry {
    public:
        Entry(Field f) : m_value(std::move(f)) {}
        template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, Field>) Entry(T&& item) : m_value(Item(std::forward<T>(item))) {}

    private:
        friend class Form;
        std::variant<Field, Item> m_value;
    };
    Form(std::initializer_list<Entry> entries);
    [[nodiscard]] QFormLayout* release();
};

} // namespace tesra::widgets::layout
