/*
 * Builds a drill-down page: a rounded card with a fixed header above a scroll area whose body is
 * kept to a maximum width. The widget tree is made once in the constructor; later only the title
 * changes. Pressing Back first emits the signal and then lets popPage() search the parents for a
 * page stack, so the page needs no pointer to whatever holds it.
 */
#include "widgets/drill_shell.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/hairline_box.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// Shared by the shadow and the painted box, so both follow the same corners.
constexpr qreal kCardRadius = 18;

// The rounded card that holds header and body.
class Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {
        theme::attachShadow(this, theme::Shadows::card, kCardRadius);
        // Glows of buttons in the body spread over the card, past the body's own box.
        theme::markShadowSurface(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        paintRoundedBox(p, rect(), kCardRadius, c.background, c.border);
    }
};

} // namespace

DrillShell::DrillShell(Options o, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("drillShell"));
    theme::markShadowSurface(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* card = new Card(this);
    outer->addWidget(card);

    auto* column = new QVBoxLayout(card);
    // One pixel on each side keeps header and body from covering the border that Card paints along
    // its edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new HairlineBox(HairlineBox::bottom, card);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    m_back = new GhostIconButton({.icon = Glyphs::back,
                                  .onTap =
                                      [this] {
                                          emit backRequested();
                                          popPage();
                                      },
                                  .size = 26,
                                  .iconSize = 15,
                                  .tooltip = QStringLiteral("Back")},
                                 header);
    m_back->setObjectName(QStringLiteral("drillBack"));
    row->addWidget(m_back);
    row->addSpacing(8);
    m_title = new TextLabel(
        o.title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 15); }, header);
    m_title->setObjectName(QStringLiteral("drillTitle"));
    // The title takes all spare width of the row and is elided when that is too little, so a long
    // one doesn't push the actions out.
    m_title->setOverflow(TextLabel::Overflow::elide);
    row->addWidget(m_title, 1);
    for (QWidget* action : o.actions) {
        // The header becomes the owner of the caller's widgets, which are destroyed with the page.
        action->setParent(header);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    column->addWidget(header);

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("drillScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* viewport = new QWidget;
    auto* centring = new QVBoxLayout(viewport);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* across = new QHBoxLayout;
    auto* bodyBox = new QWidget(viewport);
    bodyBox->setMaximumWidth(kMaxBodyWidth);
    auto* bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(24, 20, 24, 24);
    if (o.body) bodyLayout->addWidget(o.body);
    // The 1:100:1 stretch gives the body nearly all the width until its maximum stops it, and the
    // sides share the rest: 1000 px leaves 560 for the body and 220 on each side.
    across->addStretch(1);
    across->addWidget(bodyBox, 100);
    across->addStretch(1);
    // Centred content sits between two stretches; otherwise it starts at the top.
    if (o.center) centring->addStretch(1);
    centring->addLayout(across);
    centring->addStretch(1);
    // The scroll area takes ownership here and also turns background filling on, so switching it
    // off has to come after this call.
    scroll->setWidget(viewport);
    // QScrollArea paints its content widget opaque; the card's own fill must show through instead.
    viewport->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

void DrillShell::setTitle(const QString& title) { m_title->setText(title); }

void DrillShell::popPage() {
    // Climbs until the parent is a stack; w is then the stack's direct child, the page itself or a
    // wrapper around it, and that is what must be removed.
    for (QWidget* w = this; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        // The last page stays, and so does one that isn't showing. Without any stack above, the
        // loop ends and nothing happens.
        if (stack->count() < 2 || stack->currentWidget() != w) return;
        stack->removeWidget(w);
        // removeWidget() doesn't delete the page. Deletion is deferred because this runs inside
        // the tap handler of a button the page owns.
        w->deleteLater();
        return;
    }
}

void DrillShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TesraTheme::lookup(this).background);
}

} // namespace tesra::widgets
