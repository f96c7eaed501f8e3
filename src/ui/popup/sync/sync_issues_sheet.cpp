/*
 * Shows the items the server refused, each with its own retry button, or a short text when there
 * are none. The constructor builds the header, scroll area and footer once and then calls reload,
 * which fills the scroll area from the repository. Retrying one item passes it to the repository
 * and reloads, while retrying all only calls the owner's callback. Replaced rows are hidden at
 * once but deleted later, so the methods that read the rows back must skip hidden ones.
 */
#include "ui/popup/sync/sync_issues_sheet.h"

#include "data/repo/sync_status_source.h"
#include "models/display_labels.h"
#include "theme/tesra_theme.h"
#include "ui/popup/help/sheet_header.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/sync/refusal_texts.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::TextLabel;

SyncIssuesSheet::SyncIssuesSheet(Options options, QWidget* parent) : ModalFrame(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("syncIssuesSheet"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const SheetHeader header = sheetHeader({.glyph = PopupGlyphs::alert,
                                            .glyphColor = theme::token(&TesraColors::warning),
                                            .title = QStringLiteral("Not synced"),
                                            .helpKey = QStringLiteral("sync.notSynced"),
                                            .linkLabel = QStringLiteral("Learn more"),
                                            .links = m_options.links,
                                            .onClose = m_options.onClose},
                                           this);
    header.close->setObjectName(QStringLiteral("sheetClose"));
    column->addWidget(header.row);

    m_body = new QScrollArea(this);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setWidgetResizable(true);
    auto* content = new QWidget(m_body);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_body->setWidget(content);
    m_body->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches the content's background fill on, so this has to come after
    // that call.
    content->setAutoFillBackground(false);
    column->addWidget(m_body, 1);

    m_footer = new widgets::HairlineBox(widgets::HairlineBox::top, this);
    auto* footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(18, 10, 18, 12);
    footerRow->addStretch(1);
    m_retryAll = new GhostButton({.icon = PopupGlyphs::refresh,
                                  .label = QStringLiteral("Retry all"),
                                  .size = 30,
                                  .style = widgets::GhostStyle::active,
                                  .onTap =
                                      [this] {
                                          // The count comes from the rows on screen, not from the
                                          // repository, so an item refused since the last reload
                                          // is not in it.
                                          if (m_options.onRetryAll) m_options.onRetryAll(int(rows().size()));
                                      }},
                                 m_footer);
    m_retryAll->setObjectName(QStringLiteral("retryAll"));
    footerRow->addWidget(m_retryAll);
    column->addWidget(m_footer);
    // Comes last because reload uses the body, the list layout and the footer.
    reload();
}

void SyncIssuesSheet::reload() {
    QWidget* content = m_body->widget();
    // Direct children are enough: each row or box takes its own labels and button with it when it
    // is deleted.
    for (QWidget* old : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The row whose "Retry" was pressed may be the one running this: it goes once that returns.
        old->hide();
        old->deleteLater();
    }
    // This frees only the layout items, not the widgets they point to. It also drops the stretch
    // added at the end of the last reload, which would otherwise pile up.
    while (QLayoutItem* item = m_list->takeAt(0))
        delete item;

    const QList<sync::BlockedItem> entries = m_options.repo.blockedItems();
    m_footer->setVisible(!entries.isEmpty());
    if (entries.isEmpty()) {
        auto* empty = new TextLabel(
            QStringLiteral("Everything synced. These items cleared up on their own."),
            [](const TesraColors& c) { return TesraTheme::sans(13, c.textMuted, 1.45); }, content);
        empty->setObjectName(QStringLiteral("sheetEmpty"));
        auto* box = new QWidget(content);
        auto* padding = new QVBoxLayout(box);
        padding->setContentsMargins(18, 18, 18, 22);
        // The label moves into the box, so that box is the direct child a later reload hides, and
        // the one emptyText checks.
        empty->setParent(box);
        padding->addWidget(empty);
        m_list->addWidget(box);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const sync::BlockedItem& entry = entries[i];
        // The line separates rows, so the last one has none: of three entries, the first two draw
        // it.
        auto* row = new widgets::HairlineBox(i + 1 < entries.size() ? widgets::HairlineBox::bottom : 0, content);
        row->setObjectName(QStringLiteral("issueRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(18, 10, 12, 10);
        line->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* title = new TextLabel(
            entry.tesra.safeTitle(), [](const TesraColors& c) { return TesraTheme::sans(13, c.text, 1.3, 500); }, row);
        title->setObjectName(QStringLiteral("issueTitle"));
        title->setOverflow(TextLabel::Overflow::elide);
        texts->addWidget(title);
        // A refusal with status 500 reads "Sync error", a middle dot, then the age. The age is
        // measured against the time in the options, so a reload alone does not move it.
        auto* reason = new TextLabel(
            refusalReason(entry.status) + QStringLiteral(" \u00B7 ") +
                models::relativeAge(entry.rejectedAt, m_options.now),
            [](const TesraColors& c) { return TesraTheme::mono(10.5, c.warning); }, row);
        reason->setObjectName(QStringLiteral("issueReason"));
        reason->setOverflow(TextLabel::Overflow::elide);
        texts->addWidget(reason);
        line->addLayout(texts, 1);
        // The handler outlives this call and the local entries list, so it needs its own copy; a
        // captured reference would dangle.
        const models::Tesra item = entry.tesra;
        auto* retry = new GhostButton({.icon = PopupGlyphs::refresh,
                                       .label = QStringLiteral("Retry"),
                                       .size = 26,
                                       .onTap =
                                           [this, item] {
                                               // The item goes to the repository before reload asks
                                               // for the blocked items again. Reload then hides
                                               // this very row, but the deferred delete keeps the
                                               // button and this handler alive until the press has
                                               // been dealt with.
                                               m_options.repo.retrySync(item);
                                               reload();
                                           },
                                       .labelSize = 12},
                                      row);
        retry->setObjectName(QStringLiteral("issueRetry"));
        line->addWidget(retry, 0, Qt::AlignVCenter);
        m_list->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    m_list->addStretch(1);
    // The size hint depends on the rows and the footer, so the surrounding layout has to ask for
    // it again.
    updateGeometry();
}

QList<std::pair<QString, QString>> SyncIssuesSheet::rows() const {
    QList<std::pair<QString, QString>> out;
    for (const QWidget* row : m_body->widget()->findChildren<QWidget*>(QStringLiteral("issueRow"))) {
        // isHidden is true only after an explicit hide, unlike a negated isVisible. Current rows
        // therefore count even before the sheet itself is shown.
        if (row->isHidden()) continue;
        out.append({row->findChild<TextLabel*>(QStringLiteral("issueTitle"))->text(),
                    row->findChild<TextLabel*>(QStringLiteral("issueReason"))->text()});
    }
    return out;
}

QString SyncIssuesSheet::emptyText() const {
    // Reload hides the box, not the label inside it, so the test is made on the parent.
    for (const auto* label : m_body->widget()->findChildren<TextLabel*>(QStringLiteral("sheetEmpty")))
        if (!label->parentWidget()->isHidden()) return label->text();
    return {};
}

QList<GhostButton*> SyncIssuesSheet::retryButtons() const {
    QList<GhostButton*> out;
    // The button's parent is its row, which carries the hidden mark of a replaced entry.
    for (GhostButton* b : m_body->widget()->findChildren<GhostButton*>(QStringLiteral("issueRetry")))
        if (!b->parentWidget()->isHidden()) out.append(b);
    return out;
}

QSize SyncIssuesSheet::sizeHint() const {
    const int header = layout()->itemAt(0)->sizeHint().height();
    const int footer = m_footer->isHidden() ? 0 : m_footer->sizeHint().height();
    QWidget* content = m_body->widget();
    // Wrapped text makes the height depend on the width, so the list is measured at the sheet's
    // fixed width where its layout supports that.
    const int list = content->hasHeightForWidth() ? content->heightForWidth(kWidth) : content->sizeHint().height();
    // The sheet grows with its content up to kMaxHeight; beyond that the list scrolls while header
    // and footer stay in place.
    return {kWidth, std::min(kMaxHeight, header + list + footer)};
}

} // namespace tesra::ui
