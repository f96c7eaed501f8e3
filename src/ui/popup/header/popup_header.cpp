/*
 * Builds the picker's top row once and then updates it in place. The constructor lays out the
 * wordmark, the chip and the five buttons, and setFields stores a new set of fields, passes the
 * chip its part and adjusts the pin button. Clicks look the action up in the stored fields at that
 * moment, so new callbacks need no reconnecting.
 */
#include "ui/popup/header/popup_header.h"

#include "ui/coach/coach_targets.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/small_buttons.h"
#include "widgets/tesra_mark.h"

#include <QHBoxLayout>

namespace tesra::ui {

using widgets::GhostButton;
using widgets::headerBtn;

PopupHeader::PopupHeader(CoachTargets& targets, QWidget* parent) : HairlineBox(HairlineBox::bottom, parent) {
    setObjectName(QStringLiteral("popupHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(4);
    auto* wordmark = new widgets::TesraWordmark(17, std::nullopt, this);
    wordmark->setObjectName(QStringLiteral("wordmark"));
    row->addWidget(wordmark);
    row->addStretch(1);
    m_chip = new SyncChip(this);
    row->addWidget(m_chip);
    row->addSpacing(4);

    // Each button runs whatever action the latest fields carry.
    const auto button = [&](const char* name, widgets::Glyph glyph, bool primary,
                            std::function<void()> PopupHeaderFields::*action) {
        auto* b = headerBtn(
            glyph,
            [this, action] {
                // An action left empty in the fields makes the click do nothing; calling an empty
                // std::function would throw.
                if (const auto& run = m_fields.*action) run();
            },
            false, primary, this);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    m_compose = button("composeButton", PopupGlyphs::compose, true, &PopupHeaderFields::onCompose);
    m_tags = button("tagsButton", PopupGlyphs::tags, false, &PopupHeaderFields::onTags);
    m_pin = button("pinButton", PopupGlyphs::pin, false, &PopupHeaderFields::onTogglePin);
    m_settings = button("settingsButton", PopupGlyphs::settings, false, &PopupHeaderFields::onOpenSettings);
    m_close = button("closeButton", PopupGlyphs::close, false, &PopupHeaderFields::onClose);
    // An explicit hide keeps the pin out when the header itself is shown; setFields brings it in
    // once there is an onTogglePin.
    m_pin->hide();
    targets.set(QString::fromLatin1(kComposeKey), m_compose);
    targets.set(QString::fromLatin1(kSettingsKey), m_settings);
}

void PopupHeader::setFields(PopupHeaderFields fields) {
    // Stored first, because the lines below and later clicks read m_fields and the argument is
    // spent after the move.
    m_fields = std::move(fields);
    m_chip->setFields(m_fields.chip);
    m_pin->setVisible(bool(m_fields.onTogglePin));
    m_pin->setGhostStyle(widgets::headerBtnStyle(m_fields.pinned, false));
}

} // namespace tesra::ui
