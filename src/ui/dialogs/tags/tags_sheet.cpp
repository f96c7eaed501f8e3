/*
 * Lists user tags and automatic tags as pills and lets the user filter, create, rename and delete
 * them. The constructor builds the fixed widgets once; after that each change of state goes
 * through rebuild, which lays out pills from m_freq, m_selected, m_editing, m_creating and the
 * filter text. Counts are read from the repository only by readCounts, so code that changes tags
 * has to call it before rebuild. Creating, renaming and deleting are coroutines that may outlive
 * the sheet, so they hold a guarded pointer and check it before touching the sheet again.
 */
#include "ui/dialogs/tags/tags_sheet.h"

#include "models/normalize_tag.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/dialogs/shared/flow_layout.h"
#include "ui/dialogs/tags/tag_pill.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;
using namespace widgets::layout;

namespace {

constexpr QStringView kSecret = u"secret";

// The tags of one count map that contain the filter, most used first (then by name, so the order is stable).
QList<std::pair<QString, int>> filtered(const QHash<QString, int>& counts, const QString& filter) {
    // Both sides are lowercased, so case does not matter. A blank filter becomes an empty needle,
    // which every tag contains, and so lists them all.
    const QString needle = filter.trimmed().toLower();
    QList<std::pair<QString, int>> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key().toLower().contains(needle)) out.append({it.key(), it.value()});
    // A QHash has no fixed iteration order, so ties need the name: b 3, work 5, a 3 comes out as
    // work, a, b.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

// The name field of the edit chip: between 50 and 140 px, growing with its text.
class EditInput final : public QLineEdit {
public:
    explicit EditInput(QWidget* parent) : QLineEdit(parent) {
        setFont(TesraTheme::mono(12).font());
        makeBare(this);
        // The size hint depends on the text, so the layout has to ask again after each edit.
        connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override {
        const qreal text = QFontMetricsF(font()).horizontalAdvance(this->text()) + 6;
        // Text that needs 30 px still gets 50, and text that needs 200 gets 140 and scrolls inside
        // the field.
        return {std::clamp(int(std::ceil(text)), 50, 140), QLineEdit::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

TagsSheet::TagsSheet(Options o, TimerSource& timers, QWidget* parent)
    : ModalFrame(parent), m_repo(o.repo), m_vaultOnly(o.vaultOnly), m_onToggle(std::move(o.onToggle)),
      m_selected(std::move(o.selected)), m_onCreate(std::move(o.onCreate)), m_onClose(std::move(o.onClose)),
      m_timers(timers) {
    setObjectName(QStringLiteral("tagsSheet"));
    setMaximumWidth(kWidth);
    auto* header = new widgets::DialogHeader(
        new widgets::GlyphView(DialogGlyphs::tag, 15, theme::token(&TesraColors::textSecondary)),
        m_vaultOnly ? QStringLiteral("Tags \u00b7 Vault") : QStringLiteral("Tags"), [this] { m_onClose(); }, this);

    // The filter stays above the scrolling lists.
    auto* filterRow = new QWidget(this);
    auto* filterBox = named(new FieldBox(filterRow), "tagFilterBox");
    auto* filterIcon = new widgets::GlyphView(DialogGlyphs::search, 14, theme::token(&TesraColors::hint), filterBox);
    m_filter = named(new QLineEdit(filterBox), "tagFilter");
    m_filter->setPlaceholderText(QStringLiteral("Filter tags\u2026"));
    m_filter->setFont(TesraTheme::mono(12.5).font());
    makeBare(m_filter);
    Row{Margins{12, 8, 12, 8}, Spacing{8}, filterIcon, Cell{.widget = m_filter, .stretch = 1}}.attachTo(filterBox);
    focusOnPress(filterBox, m_filter);
    Column{Margins{20, 16, 20, 8}, filterBox}.attachTo(filterRow);
    // Typing only filters the counts already in m_freq; the repository is not asked again.
    connect(m_filter, &QLineEdit::textChanged, this, [this] { rebuild(); });

    m_scroll = scrollingMiddle(this, this);
    QWidget* body = m_scroll->widget();
    auto* yourTags = kickerLabel(QStringLiteral("YOUR TAGS"), body);

    m_newBox = named(new FieldBox({.accentEdge = true}, body), "newTagBox");
    auto* hash = new widgets::TextLabel(
        QStringLiteral("#"), [](const TesraColors& c) { return TesraTheme::mono(12, c.hint); }, m_newBox);
    m_newInput = named(new QLineEdit(m_newBox), "newTagInput");
    m_newInput->setPlaceholderText(QStringLiteral("name your tag\u2026"));
    m_newInput->setFont(TesraTheme::mono(12).font());
    makeBare(m_newInput);
    // The check and Enter start the same coroutine. Its task is discarded, because commitCreate
    // catches standard exceptions itself and brings the sheet up to date when it ends.
    auto* confirmNew = named(tintedIconButton(
                                 DialogGlyphs::check, 14, theme::token(&TesraColors::successSoft),
                                 [this] { (void)commitCreate(); }, m_newBox),
                             "confirmNewTag");
    auto* cancelNew = named(tintedIconButton(
                                DialogGlyphs::remove, 14, theme::token(&TesraColors::textFaint),
                                [this] {
                                    // The typed text may stay behind in the hidden field, since
                                    // startCreating clears it before the next use.
                                    m_creating = false;
                                    rebuild();
                                },
                                m_newBox),
                            "cancelNewTag");
    Row{Margins{12, 6, 8, 6}, Spacing{6}, hash, Cell{.widget = m_newInput, .stretch = 1}, confirmNew, cancelNew}
        .attachTo(m_newBox);
    connect(m_newInput, &QLineEdit::returnPressed, this, [this] { (void)commitCreate(); });

    auto* userWrap = named(new QWidget(body), "userTags");
    m_userFlow = new FlowLayout(7, 7, userWrap);
    // Made once and kept for the life of the sheet. It is not placed here: rebuild puts it into
    // the flow whenever no tag is being created.
    m_newTagButton = named(new widgets::GhostButton({.icon = DialogGlyphs::plus,
                                                     .label = QStringLiteral("New tag"),
                                                     .size = 32,
                                                     .style = widgets::GhostStyle::filled,
                                                     .onTap = [this] { startCreating(); },
                                                     .iconSize = 12,
                                                     .labelSize = 11.5},
                                                    userWrap),
                           "newTag");

    m_autoHeading = kickerLabel(QStringLiteral("AUTO"), body);
    m_autoWrap = named(new QWidget(body), "autoTags");
    m_autoFlow = new FlowLayout(7, 7, m_autoWrap);

    // The edit chip: one, moved to whichever tag is edited.
    m_editChip = named(new FieldBox({.accentEdge = true, .radius = 16}, body), "tagEditChip");
    m_editChip->setFixedHeight(32);
    m_editInput = named(new EditInput(m_editChip), "tagEditInput");
    const auto editButton = [&](widgets::Glyph glyph, QColor TesraColors::*color, const char* name,
                                std::function<void()> tap) {
        return named(tintedIconButton(glyph, 14, theme::token(color), std::move(tap), m_editChip), name);
    };
    Row{Margins{12, 0, 6, 0},
        Spacing{2},
        m_editInput,
        editButton(DialogGlyphs::check, &TesraColors::successSoft, "tagEditRename", [this] { (void)commitRename(); }),
        editButton(DialogGlyphs::trash, &TesraColors::dangerText, "tagEditDelete", [this] { (void)commitDelete(); }),
        editButton(DialogGlyphs::remove, &TesraColors::textFaint, "tagEditCancel",
                   [this] {
                       // Clearing m_editing is all a cancel needs, because rebuild then makes an
                       // ordinary pill for the tag and hides the chip.
                       m_editing.reset();
                       rebuild();
                   })}
        .attachTo(m_editChip);
    connect(m_editInput, &QLineEdit::returnPressed, this, [this] { (void)commitRename(); });
    m_editChip->hide();

    auto* hintIcon = new widgets::GlyphView(DialogGlyphs::info, 12, theme::token(&TesraColors::hint), body);
    // A desktop is used with a mouse: the pill's edit gesture is named as the right click it also takes.
    auto* hintText = named(new widgets::TextLabel(
                               QStringLiteral("Click to filter (click again to unselect) \u00b7 right-click to "
                                              "rename or delete."),
                               [](const TesraColors& c) { return TesraTheme::sans(11, c.hint); }, body),
                           "tagsHint");
    Column{Margins{20, 8, 20, 20},
           Spacing{10},
           yourTags,
           m_newBox,
           userWrap,
           Space{6},
           m_autoHeading,
           m_autoWrap,
           Space{6},
           Row{Spacing{6}, Cell{.widget = hintIcon, .align = Qt::AlignTop}, Cell{.widget = hintText, .stretch = 1}},
           Stretch{}}
        .attachTo(body);
    Column{noMargin, Spacing{0}, header, filterRow, Cell{.widget = m_scroll, .stretch = 1}}.attachTo(this);

    // The counts come first, as rebuild lists whatever m_freq holds.
    readCounts();
    rebuild();
}

TagsSheet::~TagsSheet() = default;

QSize TagsSheet::sizeHint() const { return {kWidth, naturalModalHeight(this, m_scroll, kWidth, kMaxHeight)}; }

// The host pushes its selection here. An unchanged list returns early, which spares replacing
// every pill.
void TagsSheet::setSelected(const QStringList& selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    rebuild();
}

QList<std::pair<QString, int>> TagsSheet::listed(bool userTags) const {
    return filtered(userTags ? m_freq.user : m_freq.automatic, m_filter->text());
}

void TagsSheet::readCounts() { m_freq = m_repo.tagFrequencies(m_vaultOnly); }

// Empties both flows, drops the old pills and places everything again from the current state. The
// new-tag button, the edit chip and the input boxes are reused, so their text survives. It may run
// from inside a pill's own handler.
void TagsSheet::rebuild() {
    // takeAt hands over the layout item, which has to be deleted here; deleting it does not delete
    // the widget it wraps.
    for (FlowLayout* flow : {m_userFlow, m_autoFlow})
        while (QLayoutItem* item = flow->takeAt(0))
            delete item; // the widgets stay: pills leave below, the rest is placed again
    // A pill may be running the click that caused this rebuild, so pills leave through the event loop.
    for (TagPill* pill : std::as_const(m_pills)) {
        pill->hide();
        pill->deleteLater();
    }
    m_pills.clear();

    m_newBox->setVisible(m_creating);
    m_newTagButton->setVisible(!m_creating);
    // Added before any pill, so the button leads the user tags.
    if (!m_creating) m_userFlow->addWidget(m_newTagButton);
    bool editShown = false;
    for (const bool user : {true, false}) {
        FlowLayout* flow = user ? m_userFlow : m_autoFlow;
        for (const auto& [tag, count] : listed(user)) {
            // The same name can occur in both lists, so the kind has to match too, or the single
            // edit chip would be claimed twice.
            if (m_editing == tag && m_editingUser == user) {
                // The chip has to be a child of the widget whose flow places it. setParent hides a
                // widget, so the show below is needed even if the chip was visible before.
                if (m_editChip->parentWidget() != flow->parentWidget()) m_editChip->setParent(flow->parentWidget());
                flow->addWidget(m_editChip);
                m_editChip->show();
                editShown = true;
                continue;
            }
            // The automatic secret mark is what masks items: it can filter, but not be renamed or deleted.
            const bool editable = user || tag != kSecret;
            auto* pill = new TagPill(
                tag, count, m_selected.contains(tag),
                [this, tag = tag] {
                    // The host usually closes the sheet on a toggle, possibly at once.
                    QPointer<TagsSheet> self(this);
                    // The toggle does not alter m_selected here; the check mark follows once the
                    // host calls setSelected. If that happened during the call, the rebuild below
                    // merely repeats the same result.
                    m_onToggle(tag);
                    if (self) rebuild();
                },
                editable ? std::function<void()>([this, tag = tag, user] { enterEdit(tag, user); })
                         : std::function<void()>(),
                m_timers, flow->parentWidget());
            flow->addWidget(pill);
            pill->show();
            m_pills.append(pill);
        }
    }
    // The edited tag may be filtered out. The chip is then hidden but m_editing stays set, so the
    // edit comes back when the filter matches again.
    if (!editShown) m_editChip->hide();
    // Follows the filter as well: the heading goes away when no automatic tag matches, not only
    // when none exist.
    const bool autoShown = !listed(false).isEmpty();
    m_autoHeading->setVisible(autoShown);
    m_autoWrap->setVisible(autoShown);
    updateGeometry();
}

// The text is set before the rebuild, so the chip is laid out at the new tag's width. Focus comes
// after it, since rebuild is what places and shows the chip.
void TagsSheet::enterEdit(const QString& tag, bool userTag) {
    m_editing = tag;
    m_editingUser = userTag;
    m_editInput->setText(tag);
    rebuild();
    m_editInput->setFocus(Qt::OtherFocusReason);
    m_editInput->selectAll();
}

// The box is hidden until rebuild sees m_creating, so the focus can only be given afterwards.
void TagsSheet::startCreating() {
    m_creating = true;
    m_newInput->clear();
    rebuild();
    m_newInput->setFocus(Qt::OtherFocusReason);
}

// Renames the edited tag and then ends the edit. A blank or unchanged name skips the repository
// but still closes the chip, and a failed rename ends the same way as a successful one.
QCoro::Task<void> TagsSheet::commitRename() {
    if (!m_editing) co_return;
    QPointer<TagsSheet> self(this);
    // Both names are local copies, so they stay valid across the await even if the edit ends or
    // the sheet is destroyed.
    const QString from = *m_editing;
    const QString to = models::normalizeTag(m_editInput->text());
    if (!to.isEmpty() && to != from) {
        try {
            (void)co_await m_repo.renameTag(from, to, m_editingUser);
        } catch (const std::exception&) {
            // The store kept the tag as it was; the counts read below show that.
        }
    }
    if (self) self->finishEdit();
}

// Without an edit in progress there is nothing to delete. The guard also covers a second trigger
// that comes after finishEdit has cleared m_editing.
QCoro::Task<void> TagsSheet::commitDelete() {
    if (!m_editing) co_return;
    QPointer<TagsSheet> self(this);
    try {
        (void)co_await m_repo.deleteTag(*m_editing, m_editingUser);
    } catch (const std::exception&) {
        // As for a rename: the counts read again show what the store kept.
    }
    // The sheet may have been closed during the await, so its members are reached only through the
    // guarded pointer.
    if (self) self->finishEdit();
}

// The common end of rename and delete. m_editing has to be cleared before the rebuild, which would
// otherwise place the edit chip again if the tag still exists.
void TagsSheet::finishEdit() {
    m_editing.reset();
    readCounts();
    rebuild();
}

// Hands the normalised name to m_onCreate and waits for it. A blank name skips that call and
// closes the box just as cancel does.
QCoro::Task<void> TagsSheet::commitCreate() {
    QPointer<TagsSheet> self(this);
    const QString tag = models::normalizeTag(m_newInput->text());
    if (!tag.isEmpty()) {
        try {
            co_await m_onCreate(tag);
        } catch (const std::exception&) {
            // Nothing was added; the counts read below say so.
        }
    }
    // The await may have outlived the sheet; nothing below may run without it.
    if (!self) co_return;
    self->m_creating = false;
    self->readCounts();
    self->rebuild();
}

void TagsSheet::showEvent(QShowEvent* event) {
    ModalFrame::showEvent(event);
    // Later shows leave the focus where it is.
    if (m_focusedOnce) return;
    m_focusedOnce = true;
    QPointer<QLineEdit> filter(m_filter);
    // Deferred to the event loop, so the filter takes the focus after the show has been handled.
    QTimer::singleShot(0, this, [filter] {
        if (filter) filter->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tesra::ui::dialogs
