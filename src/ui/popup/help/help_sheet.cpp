/*
 * Lists the search syntax and the shortcuts in a modal card. helpSections builds the texts as
 * plain data, and the constructor turns them into labels in a scrolling body under a fixed header
 * row. Everything is built once, so a changed shortcut or Enter setting needs a new sheet.
 * sizeHint then fits the card to its content up to the maximum height, beyond which the body
 * scrolls.
 */
#include "ui/popup/help/help_sheet.h"

#include "data/search/filter_words.h"
#include "platform/hotkeys/shortcut_label.h"
#include "platform/platform_text.h"
#include "theme/tesra_theme.h"
#include "ui/popup/help/sheet_header.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/text_label.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

QList<HelpSection> helpSections(const QList<ShortcutHint>& globalShortcuts, platform::HostOs os, bool enterPastes) {
    // Chords are written once with the Mac symbols and platformChords names them for `os`. Rows
    // given as plain words, such as "Shift+Click", skip it and read the same on every platform.
    const auto keys = [os](const char* mac) { return platform::platformChords(QString::fromUtf8(mac), os); };
    // The filter words come from the search's own table, so the sheet lists what the search understands.
    QList<ShortcutHint> searchRows;
    for (const search::FilterWordEntry& entry : search::filterWords())
        searchRows.append({entry.example.toString(), entry.help.toString()});
    // These forms are not entries of the filter table, so they are written out here and must be
    // kept in step with the search by hand.
    searchRows.append({
        {QStringLiteral("\"exact words\""), QStringLiteral("literal phrase")},
        {QStringLiteral("last week / June 20"), QStringLiteral("date phrases work inline")},
        {QStringLiteral("oldest / newest"), QStringLiteral("sort words work inline")},
    });
    QList<HelpSection> sections = {
        {QStringLiteral("SEARCH"), searchRows},
        {QStringLiteral("KEYBOARD"),
         {
             {QStringLiteral("Up / Down"), QStringLiteral("move selection")},
             {QStringLiteral("Enter"), enterPastes ? QStringLiteral("paste the selected item into the app you were in")
                                                   : QStringLiteral("copy the selected item")},
             {keys("⌘K"), QStringLiteral("keep the selected item forever")},
             {keys("⌘F"), QStringLiteral("jump back to the search box")},
             {keys("⌘-click"), QStringLiteral("multi-select")},
             {QStringLiteral("Shift+Click"), QStringLiteral("select a range")},
             {keys("⌘A"), QStringLiteral("select all results")},
             {keys("⌘Z"), QStringLiteral("undo a delete (while the toast shows)")},
             {QStringLiteral("Right-click"), QStringLiteral("row menu")},
             {QStringLiteral("Double-click"), QStringLiteral("open the viewer")},
             {QStringLiteral("Backspace"), QStringLiteral("edit the search from the list")},
             {QStringLiteral("Esc"), QStringLiteral("close")},
         }},
        {QStringLiteral("MOUSE"),
         {
             {QStringLiteral("Drag a row out"), QStringLiteral("drop text, images, or files into other apps")},
             {QStringLiteral("Drop files in"), QStringLiteral("save them to your Vault")},
         }},
    };
    // An empty list adds no section, so the sheet never shows this title with nothing under it.
    if (!globalShortcuts.isEmpty())
        sections.append({platform::platformText(QStringLiteral("ANYWHERE IN WINDOWS"), os), globalShortcuts});
    return sections;
}

HelpSheet::HelpSheet(const QList<ShortcutHint>& globalShortcuts, platform::HostOs os, bool enterPastes,
                     widgets::HelpLinks links, std::function<void()> onClose, QWidget* parent)
    : ModalFrame(parent) {
    setObjectName(QStringLiteral("helpSheet"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // `links` and `onClose` are moved into the header here and must not be used further down.
    const SheetHeader header = sheetHeader({.glyph = PopupGlyphs::help,
                                            .glyphColor = theme::token(&TesraColors::accent),
                                            .title = QStringLiteral("Search and shortcuts"),
                                            .helpKey = QStringLiteral("help.shortcuts"),
                                            .linkLabel = QStringLiteral("Every shortcut"),
                                            .links = std::move(links),
                                            .onClose = std::move(onClose)},
                                           this);
    // sheetHeader sets no object names, so the sheet gives its own to the two controls.
    header.link->setObjectName(QStringLiteral("helpEveryShortcut"));
    header.close->setObjectName(QStringLiteral("helpClose"));
    // The header row has to be the column's first item: sizeHint reads its height as item 0.
    column->addWidget(header.row);

    m_body = new QScrollArea(this);
    m_body->setObjectName(QStringLiteral("helpBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width. With the horizontal bar off, anything wider could
    // not be scrolled to.
    m_body->setWidgetResizable(true);
    auto* content = new QWidget(m_body);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(18, 14, 18, 18);
    sections->setSpacing(6);
    // Keys read as one line: the column is 128 px, wider when a chord needs it (the Linux names of a global
    // shortcut, "Ctrl + Shift + 1 … 5", are longer than the symbols).
    const QList<HelpSection> all = helpSections(globalShortcuts, os, enterPastes);
    // Same face and size as the key labels below; if one changes, the other must too, or the
    // measured width no longer fits the text.
    const QFontMetricsF keysFont(TesraTheme::mono(11).font());
    int keysWidth = kKeysColumn;
    for (const HelpSection& section : all)
        for (const ShortcutHint& row : section.rows)
            keysWidth = std::max(keysWidth, int(std::ceil(keysFont.horizontalAdvance(row.keys))));
    bool first = true;
    for (const HelpSection& section : all) {
        // The extra gap goes between sections only, not above the first one.
        if (!first) sections->addSpacing(10);
        first = false;
        auto* kicker = new TextLabel(
            section.title, [](const TesraColors& c) { return TesraTheme::kicker(c.hint); }, content);
        kicker->setObjectName(QStringLiteral("helpSection"));
        sections->addWidget(kicker);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(5);
        grid->setColumnMinimumWidth(0, keysWidth);
        // Column 0 stays at keysWidth and the descriptions take all the remaining width.
        grid->setColumnStretch(1, 1);
        for (int i = 0; i < section.rows.size(); ++i) {
            auto* keys = new TextLabel(
                section.rows[i].keys, [](const TesraColors& c) { return TesraTheme::mono(11, c.text, 1.5); }, content);
            keys->setObjectName(QStringLiteral("helpKeys"));
            keys->setFixedWidth(keysWidth);
            auto* description = new TextLabel(
                section.rows[i].description,
                [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.45); }, content);
            description->setObjectName(QStringLiteral("helpDescription"));
            // Top alignment keeps the keys level with the first line of a description that runs
            // over several lines.
            grid->addWidget(keys, i, 0, Qt::AlignTop);
            grid->addWidget(description, i, 1, Qt::AlignTop);
        }
        sections->addLayout(grid);
    }
    // Takes up spare height when the body is taller than its rows, which would otherwise be spread
    // apart.
    sections->addStretch(1);
    m_body->setWidget(content);
    m_body->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the content's autoFillBackground on. With both
    // fills off, the card's own surface shows behind the rows.
    content->setAutoFillBackground(false);
    column->addWidget(m_body, 1);
}

QSize HelpSheet::sizeHint() const {
    const int header = layout()->itemAt(0)->sizeHint().height();
    // The height depends on how the descriptions wrap at the card's width. heightForWidth gives -1
    // when the layout has no such dependence, and the plain size hint is used then.
    const int content = m_body->widget()->heightForWidth(kWidth);
    const int body = content > 0 ? content : m_body->widget()->sizeHint().height();
    // A 44 px header over 300 px of content gives 344 px; over 700 px the sum of 744 is cut to 460
    // and the body scrolls.
    return {kWidth, std::min(kMaxHeight, header + body)};
}

} // namespace tesra::ui
