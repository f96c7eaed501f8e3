/*
 * Offers tags as tappable chips and reports a tap through m_onTap without changing its own list.
 * The owner reacts by calling setTags with the new suggestions, which replaces all chips and shows
 * or hides the whole widget. The chips are the only record of the current tags.
 */
#include "ui/dialogs/shared/tag_suggestions.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/flow_layout.h"
#include "ui/dialogs/shared/tag_chip.h"
#include "widgets/text_label.h"

#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

TagSuggestions::TagSuggestions(std::optional<QString> kicker, std::function<void(const QString&)> onTap,
                               QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("tagSuggestions"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (kicker) {
        column->addWidget(new widgets::TextLabel(
            *kicker, [](const TesraColors& c) { return TesraTheme::kicker(c.textMuted); }, this));
    }
    m_flow = new FlowLayout(6, 6);
    column->addLayout(m_flow);
    // Starts hidden: setTags with an empty list equals the initial state and returns early, so it
    // would not hide the widget itself.
    hide();
}

QStringList TagSuggestions::tags() const {
    QStringList out;
    for (const AddTagChip* chip : m_chips)
        out.append(chip->label());
    return out;
}

void TagSuggestions::setTags(const QStringList& tags) {
    if (tags == this->tags()) return;
    for (AddTagChip* chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater(); // the tapped chip is still in its click handler
    }
    m_chips.clear();
    for (const QString& tag : tags) {
        // The tag is captured by value, since the list passed in may be gone by the time of the
        // tap.
        auto* chip = new AddTagChip(
            tag, [this, tag] { m_onTap(tag); }, this);
        m_flow->addWidget(chip);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
        m_chips.append(chip);
    }
    setVisible(!tags.isEmpty());
    updateGeometry();
}

} // namespace tesra::ui::dialogs
