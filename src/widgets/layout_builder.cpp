/*
 * Turns item lists into Qt layouts, applying the items in list order. A builder owns its QLayout
 * until take() swaps the pointer for null, be it for a host widget, a release, nesting or a move,
 * so the destructor deletes only what nobody took. The Box and Form constructors offer each item
 * to applySetting first and place what it refuses by visiting the variant.
 */
#include "widgets/layout_builder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace tesra::widgets::layout {

namespace {

// Merges several lambdas into one overloaded callable for std::visit; overload resolution picks
// the one that fits the held alternative.
template <class... F>
struct Visit : F... {
    using F::operator()...;
};

} // namespace

// Leaves the nested builder empty. The item then carries a bare QLayout*, which gets its owner
// when the enclosing builder places it.
Item::Item(Layout&& nested) : m_value(nested.take()) {}

Layout::Layout(QLayout* layout) : m_layout(layout) {}

Layout::Layout(Layout&& other) noexcept : m_layout(other.take()) {}

Layout& Layout::operator=(Layout&& other) noexcept {
    if (this != &other) {
        // The layout held so far is deleted before the other is taken, so a self-move must not get
        // this far.
        delete m_layout;
        m_layout = other.take();
    }
    return *this;
}

Layout::~Layout() { delete m_layout; }

QLayout* Layout::take() { return std::exchange(m_layout, nullptr); }

void Layout::install(QWidget* host) {
    // Works once per builder: the layout must still be here and the host must have none, since a
    // widget holds a single layout.
    Q_ASSERT(m_layout && !host->layout());
    host->setLayout(take());
}

bool Layout::applySetting(const Item& item) {
    if (const auto* s = std::get_if<Spacing>(&item.m_value)) {
        m_layout->setSpacing(s->pixels);
        return true;
    }
    if (const auto* m = std::get_if<Margins>(&item.m_value)) {
        m_layout->setContentsMargins(m->margins);
        return true;
    }
    return false;
}

Box::Box(QBoxLayout* box, std::initializer_list<Item> items) : Layout(box) {
    for (const Item& item : items) {
        if (applySetting(item)) continue;
        // The last lambda is there because std::visit needs a match for every alternative,
        // settings included. The typed lambdas win over it, as a non-template beats a template on
        // an equal match.
        std::visit(Visit{[box](QWidget* w) { box->addWidget(w); }, [box](QLayout* l) { box->addLayout(l); },
                         [box](Stretch s) { box->addStretch(s.factor); }, [box](Space s) { box->addSpacing(s.pixels); },
                         [box](const Cell& c) { box->addWidget(c.widget, c.stretch, c.align); }, [](const auto&) {}},
                   item.m_value);
    }
}

Column::Column(std::initializer_list<Item> items) : Box(new QVBoxLayout, items) {}

// The cast holds because the constructor made a QVBoxLayout.
QVBoxLayout* Column::release() { return static_cast<QVBoxLayout*>(take()); }

Row::Row(std::initializer_list<Item> items) : Box(new QHBoxLayout, items) {}

QHBoxLayout* Row::release() { return static_cast<QHBoxLayout*>(take()); }

Form::Form(std::initializer_list<Entry> entries) : Layout(new QFormLayout) {
    auto* form = static_cast<QFormLayout*>(m_layout);
    for (const Entry& entry : entries) {
        if (const auto* field = std::get_if<Field>(&entry.m_value)) {
            const auto& value = field->field.m_value;
            // A field must hold a widget or a layout; anything else matches neither test below and
            // adds no row.
            Q_ASSERT((std::holds_alternative<QWidget*>(value) || std::holds_alternative<QLayout*>(value)));
            std::visit(Visit{[&](const QString& text) {
                                 if (const auto* w = std::get_if<QWidget*>(&value)) form->addRow(text, *w);
                                 if (const auto* l = std::get_if<QLayout*>(&value)) form->addRow(text, *l);
                             },
                             [&](QWidget* label) {
                                 if (const auto* w = std::get_if<QWidget*>(&value)) form->addRow(label, *w);
                                 if (const auto* l = std::get_if<QLayout*>(&value)) form->addRow(label, *l);
                             }},
                       field->label);
            continue;
        }
        const Item& item = std::get<Item>(entry.m_value);
        if (applySetting(item)) continue;
        std::visit(Visit{[form](QWidget* w) { form->addRow(w); }, [form](QLayout* l) { form->addRow(l); },
                         [form](Space s) {
                             // QFormLayout has no addSpacing, so a gap becomes a spacer item of
                             // zero width and fixed height: Space{8} gives one 8 px tall.
                             form->addItem(new QSpacerItem(0, s.pixels, QSizePolicy::Minimum, QSizePolicy::Fixed));
                         },
                         [](const auto&) { Q_ASSERT_X(false, "Form", "a form takes no stretch and no cells"); }},
                   item.m_value);
    }
}

QFormLayout* Form::release() { return static_cast<QFormLayout*>(take()); }

} // namespace tesra::widgets::layout
