/*
 * Builds the settings window: a header, a rail of sections at the left and a scroll area that
 * holds one pane at a time. m_section is the single record of the selection; rail items ask for it
 * through a callback and are restyled when it changes. The panes are built up front, and
 * selectSection moves them between the view, which keeps the hidden ones, and the scroll area,
 * which holds the shown one. Repository changes are passed on to the settings panes, and such a
 * pane is also refreshed when it is selected.
 */
#include "ui/settings/settings_view.h"

#include "data/repo/tesra_repo.h"
#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/settings/general_pane.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_panes.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/rounded_box.h"
#include "widgets/tesra_mark.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

struct RailEntry {
    QString label;
    widgets::Glyph icon;
};

// The position here is the section index, so the order has to match m_panes; Voice stands last
// because buildRail leaves out the final entry when there is no voice pane.
const QList<RailEntry>& railEntries() {
    static const QList<RailEntry> entries = {
        {QStringLiteral("General"), SettingsGlyphs::general},
        {QStringLiteral("Capture"), SettingsGlyphs::capture},
        {QStringLiteral("Search and AI"), SettingsGlyphs::search},
        {QStringLiteral("Vault and storage"), SettingsGlyphs::vault},
        {QStringLiteral("Sync and account"), SettingsGlyphs::sync},
        {QStringLiteral("About"), SettingsGlyphs::about},
        {QStringLiteral("Voice"), SettingsGlyphs::voice},
    };
    return entries;
}

// A rail entry: icon and label; the selected one is filled and bordered, the others take the hover fill.
class NavItem final : public widgets::Hoverable {
public:
    NavItem(const RailEntry& entry, std::function<bool()> selected, QWidget* parent)
        : Hoverable(parent), m_selected(std::move(selected)) {
        setFixedHeight(34);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(9);
        row->addWidget(new widgets::GlyphView(entry.icon, 16, theme::token(&TesraColors::textSecondary), this));
        m_label = textLabel(entry.label, styleFor(m_selected()), this, QStringLiteral("navLabel"));
        row->addWidget(m_label, 1);
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }
    void restyle() {
        m_label->setStyle(styleFor(m_selected()));
        update();
    }
    [[nodiscard]] QString label() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected()) {
            widgets::paintRoundedBox(p, rect(), 8, c.selectedCard, c.selectedBorder);
        } else if (isHovered()) {
            widgets::paintRoundedBox(p, rect(), 8, c.hover);
        }
    }

private:
    // The flag is captured by value, so a style does not follow the selection; restyle has to hand
    // the label a new one.
    static widgets::TextLabel::StyleFn styleFor(bool selected) {
        return [selected](const TesraColors& c) {
            return TesraTheme::sans(13, selected ? c.text : c.textSecondary, std::nullopt, selected ? 500 : 400);
        };
    }

    std::function<bool()> m_selected;
    widgets::TextLabel* m_label;
};

// The rail's own background with a hairline at its right edge.
class Rail final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.fillRect(rect(), c.sunken);
        p.fillRect(QRect(width() - 1, 0, 1, height()), c.hairline);
    }
};

} // namespace

// Voice wins over sync, but only when its pane exists: openOnVoice and openOnSync both set without
// a voice pane give sync.
int SettingsView::startSection(bool openOnVoice, bool hasVoice, bool openOnSync) {
    if (openOnVoice && hasVoice) return voice;
    return openOnSync ? sync : general;
}

SettingsView::SettingsView(SettingsInputs inputs, SettingsServices services, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("settings"));
    setFixedSize(kWidth, kHeight);
    repo::TesraRepo& repo = m_inputs.sources->repo;
    // Set before buildRail, because each NavItem reads m_section through its callback while it is
    // being constructed.
    m_section = startSection(m_inputs.openOnVoice, bool(m_inputs.voicePane), m_inputs.openOnSync);

    auto* column = new QVBoxLayout(this);
    // One pixel on each side stays free for the border that paintEvent draws; children would cover
    // it otherwise.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new widgets::HairlineBox(widgets::HairlineBox::bottom, this);
    header->setFixedHeight(46);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 12, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new widgets::TesraIcon(16, header));
    headerRow->addWidget(textLabel(
        QStringLiteral("TESRA"), [](const TesraColors& c) { return TesraTheme::kicker(c.textMuted, 11); }, header));
    // "· Settings" as two words of one style: the headline's tight tracking leaves its space too narrow to see
    // between the dot and the word, so the row's own spacing stands on each side of the dot.
    const auto title = [](const TesraColors& c) {
        return TesraTheme::headline(c.text, 15, std::nullopt, std::nullopt, 600);
    };
    headerRow->addWidget(textLabel(QStringLiteral("\u00b7"), title, header, QStringLiteral("settingsTitleDot")));
    headerRow->addWidget(textLabel(QStringLiteral("Settings"), title, header, QStringLiteral("settingsTitle")));
    headerRow->addStretch(1);
    auto* close = new widgets::GhostIconButton(
        {.icon = widgets::Glyphs::close, .onTap = m_inputs.onClose, .size = 26, .iconSize = 15, .tooltip = {}}, header);
    close->setObjectName(QStringLiteral("settingsClose"));
    headerRow->addWidget(close);
    column->addWidget(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildRail());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("paneScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    body->addWidget(m_scroll, 1);
    column->addLayout(body, 1);

    // Refers to the members, not to the constructor's parameters, which have been moved from and
    // end with the constructor.
    PaneContext context{.sources = *m_inputs.sources, .services = m_services, .inputs = m_inputs};
    // A missing voice pane still takes its slot as null, so the loops over m_panes have to expect
    // null entries.
    m_panes = {makeGeneralPane(context),
               makeCapturePane(context),
               makeSearchAiPane(context),
               makeStoragePane(context),
               makeSyncPane(context),
               makeAboutPane(context),
               m_inputs.voicePane ? m_inputs.voicePane() : nullptr};
    for (QWidget* pane : m_panes) {
        if (!pane) continue;
        pane->setParent(this);
        // An explicit hide keeps the pane from appearing with the view: Qt shows children along
        // with their parent unless they were hidden on purpose.
        pane->hide();
    }
    connect(&repo, &repo::TesraRepo::changed, this, &SettingsView::onRepo);
    // The permission can be changed in the system's settings while another application is in
    // front, so it is checked on each return, whichever section is shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) return;
        if (auto* general = qobject_cast<GeneralPane*>(pane(Section::general))) general->checkAccessibility();
    });
    selectSection(m_section);
}

SettingsView::~SettingsView() {
    // The shown pane belongs to the scroll area; the others are children of the view. Both go with the view.
    if (m_scroll) m_scroll->takeWidget();
    // Deleting here, not in QWidget's destructor, matters: by then m_services and m_inputs are
    // gone, and the panes were built with references to them.
    qDeleteAll(m_panes);
}

QWidget* SettingsView::buildRail() {
    auto* rail = new Rail(this);
    rail->setObjectName(QStringLiteral("settingsRail"));
    rail->setFixedWidth(204);
    auto* list = new QVBoxLayout(rail);
    // The right margin has one pixel more for the rail's hairline, which leaves the items 204 - 10
    // - 11 = 183 wide.
    list->setContentsMargins(10, 12, 11, 12);
    list->setSpacing(2);
    const int count = m_inputs.voicePane ? int(railEntries().size()) : int(railEntries().size()) - 1;
    for (int i = 0; i < count; ++i) {
        auto* item = new NavItem(
            railEntries()[i], [this, i] { return m_section == i; }, rail);
        item->setObjectName(QStringLiteral("nav%1").arg(i));
        item->setOnTap([this, i] { selectSection(i); });
        list->addWidget(item);
        m_navItems.append(item);
    }
    list->addStretch(1);
    return rail;
}

QStringList SettingsView::railLabels() const {
    QStringList labels;
    for (QWidget* item : m_navItems)
        labels << static_cast<NavItem*>(item)->label();
    return labels;
}

QWidget* SettingsView::pane(int index) const { return index >= 0 && index < m_panes.size() ? m_panes[index] : nullptr; }

void SettingsView::selectSection(int index) {
    // Stored first, since restyle asks each item's callback, which compares against m_section.
    m_section = index;
    for (QWidget* item : m_navItems)
        static_cast<NavItem*>(item)->restyle();
    // Taken out before setWidget, which deletes the widget the scroll area still holds; the view
    // becomes the parent again, so the pane keeps its state for the next visit.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->setParent(this);
    }
    QWidget* shown = pane(index);
    if (!shown) {
        shown = new QWidget; // any other index shows an empty pane
        m_panes.append(shown);
    }
    m_scroll->setWidget(shown);
    // setWidget turns this on, so it has to be switched off afterwards.
    shown->setAutoFillBackground(false); // the scroll area fills it with the palette, not the window's colours
    shown->show();
    // A hidden pane skips repository notifications by default, so it catches up here.
    if (auto* settingsPane = qobject_cast<SettingsPane*>(shown)) settingsPane->refresh();
}

void SettingsView::onRepo() {
    for (QWidget* pane : m_panes) {
        // The cast gives null for an empty slot or a widget of another class, and both are passed
        // over.
        if (auto* settingsPane = qobject_cast<SettingsPane*>(pane)) settingsPane->repoChanged();
    }
}

void SettingsView::paintEvent(QPaintEvent*) {
    const TesraColors& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.setPen(c.border);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // by one to keep the right and bottom edges inside the view.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tesra::ui::settings
