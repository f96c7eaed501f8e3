/*
 * Shows tags as chips that wrap inside a field box, with the text input behind the last one. Chips
 * come in through setChips, which compares the wanted list with m_shown and builds them again only
 * when it differs. Typed text goes out through onEnter, and nothing here turns it into a chip: a
 * new one appears when the owner calls setChips again.
 */
#include "ui/dialogs/shared/tag_box.h"

#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/flow_layout.h"
#include "ui/dialogs/shared/tag_chip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace tesra::ui::dialogs {

TagInput::TagInput(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("tagInput"));
    theme::InputFocusRing::exclude(this);
    setFont(theme::TesraTheme::mono(12).font());
    setFrame(false);
    // The box around the chips is the input's frame; the input itself is bare.
    setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size policy is fixed, so the width follows sizeHint alone and the layout has to be told
    // to ask for it again after an edit.
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

QSize TagInput::sizeHint() const {
    const QFontMetricsF fm(font());
    // Text 70.3 px wide gives 78.3, rounded up to 79; an empty input gives 8 and is held at 60.
    const int width = int(std::ceil(fm.horizontalAdvance(text()) + 8));
    return {std::max(60, width), int(std::ceil(fm.height())) + 6};
}

TagBox::TagBox(std::function<void(const QString&)> onEnter, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagBox"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new FieldBox(this);
    m_box->setObjectName(QStringLiteral("tagField"));
    outer->addWidget(m_box);
    m_flow = new FlowLayout(6, 6, m_box);
    m_flow->setContentsMargins(10, 8, 10, 8);
    m_input = new TagInput(m_box);
    m_flow->addWidget(m_input);
    connect(m_input, &QLineEdit::returnPressed, this, [this, onEnter = std::move(onEnter)] {
        // The text is copied before the clear, so onEnter gets what was typed while the input is
        // already empty. Blank text is passed on too.
        const QString typed = m_input->text();
        m_input->clear();
        onEnter(typed);
        m_input->setFocus(Qt::OtherFocusReason);
    });
}

QList<TagChip*> TagBox::chips() const { return m_chips; }

void TagBox::setChips(const QList<Chip>& chips) {
    QList<std::tuple<QString, widgets::Glyph, bool>> shown;
    for (const Chip& wanted : chips)
        shown.append({wanted.label, wanted.icon, bool(wanted.onTap)});
    // Handlers cannot be compared, so only their presence counts: an equal list keeps the chips
    // together with the handlers they were made with.
    if (shown == m_shown) return;
    m_shown = shown;
    // The chip whose icon was clicked is still handling that click, so old chips leave through the event loop.
    for (TagChip* chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (const Chip& wanted : chips) {
        auto* chip = new TagChip(wanted.label, wanted.icon, wanted.onTap, m_box);
        // The size before the append is the new chip's index, 0, 1, 2 and so on, which keeps the
        // input last.
        m_flow->insertWidget(int(m_chips.size()), chip);
        chip->show();
        m_chips.append(chip);
    }
    m_box->updateGeometry();
}

void TagBox::mousePressEvent(QMouseEvent* event) {
    // A click on the box's free space goes to the input, as in any text field.
    m_input->setFocus(Qt::MouseFocusReason);
    event->accept();
}

} // namespace tesra::ui::dialogs
