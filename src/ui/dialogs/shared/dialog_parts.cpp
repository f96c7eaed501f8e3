#include "ui/dialogs/shared/dialog_parts.h"

#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
    column->setContentsMargins(0, 0, 0, gapAfter);
    column->setSpacing(0);
    content->setParent(box);
    column->addWidget(content);
    return box;
}

void makeBare(QWidget* input) {
    theme::InputFocusRing::exclude(input);
    input->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit { border: none; background: "
                                        "transparent; padding: 0; }"));
}

QPlainTextEdit* readOnlyText(qreal monoSize, theme::ColorFn color, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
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
