/*
 * Decides what a row's menu offers and builds the card for it. The free functions give the entry
 * list and the card's height without a widget, so a caller can have both before the card exists.
 * The constructor shows the entries exactly as passed, or the "Copy as" forms instead, and a tap
 * only calls back through the given actions. Heights are computed apart from the layout, so the
 * two must change together.
 */
#include "ui/popup/menu/row_menu.h"

#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/tiles/menu_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tesra::ui {

using models::Tesra;
using models::TextTransform;
using theme::TesraColors;

// The order of the appends is the order on screen. A secret string not opened at the pointer, with
// reminders on and sync not blocked, gets edit, keep, share and remind: four entries, 12 + 4 * 30
// = 132 px high.
QList<MenuEntry> rowMenuEntries(const Tesra& item, bool atPointer, bool remindersOn, bool syncBlocked) {
    QList<MenuEntry> entries;
    if (atPointer) entries.append(MenuEntry::copy);
    entries.append({MenuEntry::edit, MenuEntry::keep, MenuEntry::share});
    if (item.kind == models::Kind::string && !item.isSecret()) entries.append(MenuEntry::copyAs);
    if (remindersOn) entries.append(MenuEntry::remind);
    if (syncBlocked) entries.append(MenuEntry::retrySync);
    if (atPointer) entries.append(MenuEntry::remove);
    return entries;
}

int rowMenuHeight(int entries, bool copyAsPage) {
    // Six rows are "Back" and the five forms, giving 12 + 180 + 22 = 214. The 6 is not derived
    // from copyAsForms, so a form added there needs a change here.
    if (copyAsPage) return 12 + RowMenu::kRowHeight * 6 + RowMenu::kHeaderHeight;
    return 12 + RowMenu::kRowHeight * entries;
}

QList<TextTransform> copyAsForms() {
    return {TextTransform::plainText, TextTransform::upperCase, TextTransform::lowerCase, TextTransform::titleCase,
            TextTransform::singleLine};
}

namespace {

struct EntryLook {
    QString label;
    widgets::Glyph icon;
};

EntryLook lookOf(MenuEntry entry, const Tesra& item) {
    switch (entry) {
    case MenuEntry::copy:
        return {QStringLiteral("Copy"), PopupGlyphs::copy};
    case MenuEntry::edit:
        return {QStringLiteral("Edit"), PopupGlyphs::edit};
    case MenuEntry::keep:
        // The label names what a tap would change, so it depends on whether the item is already
        // promoted.
        return {item.promoted ? QStringLiteral("Take out of the Vault") : QStringLiteral("Keep forever"),
                PopupGlyphs::gem};
    case MenuEntry::share:
        return {QStringLiteral("Share"), PopupGlyphs::share};
    case MenuEntry::copyAs:
        return {QStringLiteral("Copy as"), PopupGlyphs::copyAs};
    case MenuEntry::remind:
        return {QStringLiteral("Remind me\u2026"), PopupGlyphs::bell};
    case MenuEntry::retrySync:
        return {QStringLiteral("Retry sync"), PopupGlyphs::refresh};
    case MenuEntry::remove:
        return {QStringLiteral("Delete"), PopupGlyphs::trash};
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return {};
}

} // namespace

RowMenu::RowMenu(const Tesra& item, const QList<MenuEntry>& entries, bool copyAsPage, Actions actions, QWidget* parent)
    : FloatingCard(parent), m_copyAsPage(copyAsPage) {
    setObjectName(QStringLiteral("rowMenu"));
    auto* column = new QVBoxLayout(this);
    // These two 6 px margins are the 12 px that rowMenuHeight adds.
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // Forces the shared row height on every row, which rowMenuHeight counts on, and makes the row
    // a direct child of the card, which rows() looks for.
    const auto addRow = [&](MenuRow::Options options) {
        options.height = kRowHeight;
        column->addWidget(new MenuRow(std::move(options), this));
    };

    // This page ignores the entries passed in and returns early, after fitting its own width.
    if (copyAsPage) {
        auto* header = new widgets::TextLabel(
            QStringLiteral("COPY AS"), [](const TesraColors& c) { return theme::TesraTheme::kicker(c.hint, 9); }, this);
        auto* headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(12, 0, 12, 0);
        header->setFixedHeight(kHeaderHeight);
        headerRow->addWidget(header);
        column->addLayout(headerRow);
        addRow({.label = QStringLiteral("Back"), .onTap = actions.onBack, .icon = PopupGlyphs::back});
        for (TextTransform form : copyAsForms())
            addRow({.label = models::transformLabel(form),
                    .onTap = [onCopyAs = actions.onCopyAs, form] { onCopyAs(form); }});
        fitWidth();
        return;
    }
    for (MenuEntry entry : entries) {
        const EntryLook look = lookOf(entry, item);
        // The callback and the entry are captured by value because the rows outlive the
        // constructor's parameters. A tap calls onEntry unchecked, so it must be set for this
        // page.
        MenuRow::Options options{.label = look.label,
                                 .onTap = [onEntry = actions.onEntry, entry] { onEntry(entry); },
                                 .icon = look.icon,
                                 .submenu = entry == MenuEntry::copyAs};
        if (entry == MenuEntry::remove) options.color = theme::token(&TesraColors::dangerText);
        addRow(std::move(options));
    }
    fitWidth();
}

void RowMenu::fitWidth() {
    // "Take out of the Vault" needs more than the usual width; the menu grows rather than cut an entry short.
    int width = kMenuWidth;
    // Runs after the rows are added, since it takes the widest size hint; kMenuWidth is the lower
    // limit.
    for (const MenuRow* row : rows())
        width = std::max(width, row->sizeHint().width());
    setFixedWidth(width);
}

// Children are found in the order they were created, which is also their order in the column.
QList<MenuRow*> RowMenu::rows() const { return findChildren<MenuRow*>(Qt::FindDirectChildrenOnly); }

QStringList RowMenu::labels() const {
    QStringList out;
    for (const MenuRow* row : rows())
        out.append(row->options().label);
    return out;
}

} // namespace tesra::ui
