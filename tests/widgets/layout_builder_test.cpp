#include "widgets/layout_builder.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::widgets::layout {
namespace {

// A widget of a fixed size hint, so geometries do not depend on fonts.
class Block final : public QWidget {
public:
    Block(QSize hint, QWidget* parent) : QWidget(parent), m_hint(hint) {}
    [[nodiscard]] QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// The same small screen twice: a titled column with a row of two buttons pushed to the end, a fixed gap, a
// nested row without its own spacing and a widget aligned to the top.
struct Screen {
    QWidget host;
    Block* title = new Block({120, 20}, &host);
    Block* note = new Block({80, 14}, &host);
    Block* cancel = new Block({60, 30}, &host);
    Block* save = new Block({60, 30}, &host);
    Block* icon = new Block({12, 12}, &host);
    Block* hint = new Block({100, 40}, &host);

    QList<QRect> geometries() {
        host.resize(400, 300);
        host.layout()->activate();
        QList<QRect> out;
        for (QWidget* w : std::initializer_list<QWidget*>{title, note, cancel, save, icon, hint})
            out << w->geometry();
        return out;
    }
};

void buildByHand(Screen& s) {
    auto* column = new QVBoxLayout(&s.host);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);
    column->addWidget(s.title);
    column->addSpacing(6);
    column->addWidget(s.note, 0, Qt::AlignRight);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(s.cancel);
    buttons->addWidget(s.save);
    column->addLayout(buttons);
    auto* hintRow = new QHBoxLayout; // spacing inherited from the column
    hintRow->addWidget(s.icon, 0, Qt::AlignTop);
    hintRow->addWidget(s.hint, 1);
    column->addLayout(hintRow);
    column->addStretch(1);
}

void buildDeclared(Screen& s) {
    Column{
        Margins{20, 18, 20, 20},
        Spacing{10},
        s.title,
        Space{6},
        Cell{.widget = s.note, .align = Qt::AlignRight},
        Row{Spacing{8}, Stretch{}, s.cancel, s.save},
        Row{Cell{.widget = s.icon, .align = Qt::AlignTop}, Cell{.widget = s.hint, .stretch = 1}},
        Stretch{},
    }
        .attachTo(&s.host);
}

TEST(LayoutBuilder, LaysOutExactlyAsTheHandWrittenLayouts) {
    Screen byHand;
    buildByHand(byHand);
    Screen declared;
    buildDeclared(declared);
    EXPECT_EQ(declared.geometries(), byHand.geometries());

    // The nested row without a spacing of its own keeps inheriting the column's, as a stock layout does.
    auto* column = qobject_cast<QVBoxLayout*>(declared.host.layout());
    ASSERT_NE(column, nullptr);
    auto* hintRow = qobject_cast<QHBoxLayout*>(column->itemAt(4)->layout());
    ASSERT_NE(hintRow, nullptr);
    EXPECT_EQ(hintRow->spacing(), 10);
    EXPECT_EQ(hintRow->contentsMargins(), QMargins());
}

TEST(LayoutBuilder, LeavesParentsAloneAndOwnsOnlyWhatNobodyTook) {
    QWidget host;
    auto* inner = new QWidget(&host);
    auto* a = new QWidget(inner);
    QWidget* attached = Row{noMargin, a}.attachTo(inner);
    EXPECT_EQ(attached, inner);
    EXPECT_EQ(a->parentWidget(), inner);
    EXPECT_EQ(inner->layout()->contentsMargins(), QMargins());

    // A builder nobody took deletes its layout and what was nested in it; a moved-from one deletes nothing
    // (a double delete would stop the sanitizer build here).
    QPointer<QLayout> stock = new QHBoxLayout;
    {
        Row moved{stock.data()};
        Column unused{std::move(moved)};
        QVBoxLayout* taken = Column{Spacing{3}, new QHBoxLayout}.release();
        EXPECT_EQ(taken->spacing(), 3);
        delete taken;
        EXPECT_FALSE(stock.isNull());
    }
    EXPECT_TRUE(stock.isNull());
}

TEST(LayoutBuilder, FormPutsLabelsBesideTheirFields) {
    QWidget host;
    auto* name = new Block({100, 20}, &host);
    auto* mark = new QLabel(QStringLiteral("Mark"), &host);
    auto* markField = new Block({100, 20}, &host);
    auto* wide = new Block({200, 10}, &host);
    Form{noMargin, Spacing{5}, Field{QStringLiteral("Name"), name}, Field{mark, markField}, wide}.attachTo(&host);

    auto* form = qobject_cast<QFormLayout*>(host.layout());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->rowCount(), 3);
    auto* nameLabel = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    ASSERT_NE(nameLabel, nullptr);
    EXPECT_EQ(nameLabel->text(), QStringLiteral("Name"));
    EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), name);
    EXPECT_EQ(form->itemAt(1, QFormLayout::LabelRole)->widget(), mark);
    EXPECT_EQ(form->itemAt(1, QFormLayout::FieldRole)->widget(), markField);
    EXPECT_EQ(form->itemAt(2, QFormLayout::SpanningRole)->widget(), wide);
    EXPECT_EQ(form->verticalSpacing(), 5);
}

} // namespace
} // namespace tesra::widgets::layout
