/*
 * Builds a small card that explains why the server refused one item and offers a retry. The
 * constructor does all the work: it turns the rejection's status into texts and its time into an
 * age measured against `now`. Nothing updates these later, so a changed rejection or a fresher age
 * needs a new card. The accessors hold no state of their own; they find the labels by object name,
 * so the names set in the constructor and those looked up below must stay the same.
 */
#include "ui/popup/sync/sync_popover.h"

#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/sync/refusal_texts.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

SyncPopover::SyncPopover(const sync::SyncRejection& rejection, qint64 now, std::function<void()> onRetry,
                         QWidget* parent)
    : FloatingCard(parent) {
    setObjectName(QStringLiteral("syncPopover"));
    setFixedWidth(kPopoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new widgets::GlyphView(PopupGlyphs::alert, 15, theme::token(&TesraColors::warning), this));
    auto* reason = new TextLabel(
        refusalReason(rejection.status), [](const TesraColors& c) { return TesraTheme::headline(c.text, 13.5); }, this);
    reason->setObjectName(QStringLiteral("popoverReason"));
    head->addWidget(reason, 1);
    column->addLayout(head);

    // The sub-line exists only for statuses that have one. When it is missing no label is created,
    // which is what hasSubLine() detects.
    if (const auto sub = refusalSubLine(rejection.status)) {
        auto* line = new TextLabel(
            *sub, [](const TesraColors& c) { return TesraTheme::sans(12, c.textSecondary, 1.35); }, this);
        line->setObjectName(QStringLiteral("popoverSubLine"));
        column->addWidget(line);
    }
    auto* age = new TextLabel(
        refusedAgo(rejection.rejectedAt, now), [](const TesraColors& c) { return TesraTheme::mono(10.5, c.hint); },
        this);
    age->setObjectName(QStringLiteral("popoverAge"));
    column->addWidget(age);

    auto* retry = new widgets::GhostButton(
        {.icon = PopupGlyphs::refresh, .label = QStringLiteral("Retry"), .size = 26, .onTap = std::move(onRetry)},
        this);
    retry->setObjectName(QStringLiteral("popoverRetry"));
    column->addWidget(retry, 0, Qt::AlignLeft);
}

// Static, so a caller can ask for the height before a card exists. It tests the same
// refusalSubLine() as the constructor, which keeps the height in step with the content.
int SyncPopover::placementHeight(int status) { return refusalSubLine(status) ? kTallHeight : kShortHeight; }

// The constructor creates this label for each status, so the lookup result is used without a null
// check.
QString SyncPopover::reason() const { return findChild<TextLabel*>(QStringLiteral("popoverReason"))->text(); }
QString SyncPopover::ageText() const { return findChild<TextLabel*>(QStringLiteral("popoverAge"))->text(); }
bool SyncPopover::hasSubLine() const { return findChild<TextLabel*>(QStringLiteral("popoverSubLine")) != nullptr; }

} // namespace tesra::ui
