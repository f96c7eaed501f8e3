/*
 * Builds the small pieces that dialogs are put together from: labels, rows, buttons, read-only
 * text and a scrolling middle. Rows and boxes take over the widgets passed into them. Behaviour
 * that stock widgets lack is added by event filter objects, each a child of the widget it watches,
 * so that it goes when the widget goes. For a modal, followContentHeight asks for a new layout
 * when the content of the scrolling middle changes, and naturalModalHeight works out the height
 * that content needs.
 */
#include "ui/dialogs/shared/dialog_parts.h"

#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/hairline_box.h"
#include "widgets/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

widgets::TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new widgets::TextLabel(
        text.toUpper(), [](const TesraColors& c) { return TesraTheme::label(c.textMuted); }, parent);
}

widgets::TextLabel* kickerLabel(const QString& text, QWidget* parent) {
    return new widgets::TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::kicker(c.textMuted); }, parent);
}

widgets::GhostButton* sectionButton(widgets::Glyph icon, const QString& label, qreal height,
                                    std::function<void()> onTap, QWidget* parent) {
    return new widgets::GhostButton(
        {.icon = icon, .label = label, .size = height, .onTap = std::move(onTap), .iconSize = 13, .labelSize = 12},
        parent);
}

QWidget* labelRow(const QString& label, const QList<QWidget*>& trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // The label alone stretches, which pushes the trailing controls to the right edge.
    line->addWidget(fieldLabel(label, row), 1);
    for (QWidget* w : trailing) {
        w->setParent(row);
        line->addWidget(w);
    }
    return row;
}

QWidget* gapped(QWidget* content, int gapAfter, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // The gap is the box's own bottom margin, so it is the returned box that must be hidden: with
    // only `content` hidden, the gap stays.
    column->setContentsMargins(0, 0, 0, gapAfter);
    column->setSpacing(0);
    content->setParent(box);
    column->addWidget(content);
    return box;
}

int naturalModalHeight(const QWidget* modal, const QScrollArea* middle, int width, int maxHeight) {
    // The modal must have a layout that counts `middle` in. With a layout hint of 300 and a middle
    // hint of 120, the fixed parts are 180; content of 500 makes 680, which a `maxHeight` of 600
    // cuts to 600.
    const int fixedParts = modal->layout()->sizeHint().height() - middle->sizeHint().height();
    const QWidget* content = middle->widget();
    int height = 0;
    if (content) {
        // Once shown, the viewport has its real width, less any scroll bar; before that its size
        // is not settled, so the caller's width is used.
        const int shown = modal->isVisible() ? middle->viewport()->width() : width;
        height = content->hasHeightForWidth() ? content->heightForWidth(shown) : content->sizeHint().height();
    }
    return std::min(maxHeight, fixedParts + height);
}

QScrollArea* scrollingMiddle(QWidget* modal, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on
    // Must come after setWidget, as the filter goes on the widget the area holds at this moment.
    followContentHeight(modal, scroll);
    return scroll;
}

void followContentHeight(QWidget* modal, QScrollArea* middle) {
    // Passes a LayoutRequest of the content on to the modal as updateGeometry(). The modal is held
    // by QPointer because it does not own this object and may go first.
    class Follow final : public QObject {
    public:
        Follow(QWidget* modal, QWidget* content) : QObject(content), m_modal(modal) {
            content->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest && m_modal) m_modal->updateGeometry();
            return false;
        }

    private:
        QPointer<QWidget> m_modal;
    };
    if (middle->widget()) new Follow(modal, middle->widget());
}

void makeBare(QWidget* input) {
    theme::InputFocusRing::exclude(input);
    input->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { border: none; background: "
                                        "transparent; padding: 0; }"));
}

void focusOnPress(QWidget* box, QWidget* input) {
    class FocusOnPress final : public QObject {
    public:
        FocusOnPress(QWidget* box, QWidget* input) : QObject(box), m_input(input) { box->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* event) override {
            // The box gets presses on its bare area and those a child ignored; a child that
            // accepts a press keeps it.
            if (event->type() == QEvent::MouseButtonPress && m_input) m_input->setFocus(Qt::MouseFocusReason);
            return false;
        }

    private:
        QPointer<QWidget> m_input;
    };
    new FocusOnPress(box, input);
}

widgets::GhostButton* tintedIconButton(widgets::Glyph icon, qreal glyphSize, theme::ColorFn color,
                                       std::function<void()> onTap, QWidget* parent) {
    // The painter needs the button's own colour set, so it reaches the button through a pointer set below.
    auto self = std::make_shared<QPointer<widgets::GhostButton>>();
    // A glyphSize of 14 gives a 20 px button. `self` is still empty while the button is being
    // built, and the icon builder answers false in that state.
    auto* button = new widgets::GhostButton(
        {.icon = icon,
         .iconBuilder =
             [self, icon, color = std::move(color)](QPainter& p, const QRectF& box, const QColor&) {
                 widgets::GhostButton* b = *self;
                 if (!b || !b->hasHandler()) return false; // disabled: the shared `hint` look
                 widgets::paintGlyph(p, box, icon, box.width(), color(TesraTheme::lookup(b)));
                 return true;
             },
         .size = glyphSize + 6,
         .onTap = std::move(onTap),
         .radius = 8,
         .iconSize = glyphSize},
        parent);
    *self = button;
    return button;
}

QPlainTextEdit* readOnlyText(qreal monoSize, theme::ColorFn color, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    // setReadOnly() leaves only mouse selection on, so the flags are set after it to add selection
    // by keyboard.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(TesraTheme::mono(monoSize).font());
    text->setFrameShape(QFrame::NoFrame);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeBare(text);
    // The text colour follows the set in use: the palette is set again whenever the theme changes.
    class Recolour final : public QObject {
    public:
        Recolour(QPlainTextEdit* edit, theme::ColorFn color) : QObject(edit), m_edit(edit), m_color(std::move(color)) {
            edit->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            // setPalette() below sends a PaletteChange, which is not among the events tested here,
            // so the filter does not set itself off again.
            if (event->type() == QEvent::Polish || event->type() == theme::ThemeChangeEvent::eventType() ||
                event->type() == QEvent::Show) {
                QPalette pal = m_edit->palette();
                pal.setColor(QPalette::Text, m_color(TesraTheme::lookup(m_edit)));
                m_edit->setPalette(pal);
            }
            return false;
        }

    private:
        QPlainTextEdit* m_edit;
        theme::ColorFn m_color;
    };
    new Recolour(text, std::move(color));
    return text;
}

} // namespace tesra::ui::dialogs
