/*
 * Builds the settings pane for capture preferences and keeps it in step with the preference store.
 * The constructor makes the widgets once, and refresh() copies the stored values into them. A
 * user's change goes the other way, from a widget's callback straight into the store; no callback
 * here refreshes after such a write, so the size text, chips and picker follow at the next
 * refresh(). The picker is driven by a coroutine that sets the open and loading flags, awaits the
 * running applications and calls refresh() before and after.
 */
#include "ui/settings/capture_pane.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/preference_store.h"
#include "platform/log/error_guard.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/flow_layout.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/size_slider.h"
#include "widgets/glyph_view.h"
#include "widgets/layout_builder.h"
#include "widgets/rounded_box.h"
#include "widgets/settings_toggle_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tesra::ui::settings {

using repo::PreferenceStore;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::SettingsToggleRow;
using namespace widgets::layout;

namespace {

// The running applications' list scrolls beyond this height; each entry is a line of its own.
constexpr int kPickerListHeight = 210;
// Sets both the fixed height of an AppEntry and the list height worked out in rebuildPicker(), so
// the two always agree. At 30 px each, seven entries fill the 210 px exactly.
constexpr int kEntryHeight = 30;

// A blocked application's key with a small remove cross.
class BlockChip final : public QWidget {
public:
    // A click on the cross only runs onRemove; the chip does not take itself away. It goes when a
    // refresh finds the key missing from the blocklist and rebuildChips() makes the chips anew.
    BlockChip(const QString& key, std::function<void()> onRemove, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("blockChip"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 2, 2);
        row->setSpacing(2);
        row->addWidget(textLabel(key, monoStyle(11, &TesraColors::text), this, QStringLiteral("chipKey")));
        auto* remove = new widgets::GhostIconButton(
            {.icon = widgets::Glyphs::close, .onTap = std::move(onRemove), .size = 18, .iconSize = 11}, this);
        remove->setObjectName(QStringLiteral("chipRemove"));
        row->addWidget(remove);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 7, c.chip, c.border);
    }
};

// One running application in the picker: highlighted with a plus while hovered; a click blocks it.
class AppEntry final : public widgets::Hoverable {
public:
    AppEntry(const platform::RunningApp& app, std::function<void()> onTap, QWidget* parent) : Hoverable(parent) {
        setObjectName(QStringLiteral("appEntry"));
        setOnTap(std::move(onTap));
        setFixedHeight(kEntryHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(8);
        row->addWidget(
            new widgets::GlyphView(SettingsGlyphs::app, 14, theme::token(&TesraColors::textSecondary), this));
        row->addWidget(textLabel(app.key, monoStyle(11.5, &TesraColors::text), this, QStringLiteral("appKey")));
        // A title that only repeats the key ("tk" and "Tk") names the application twice; the key says it once.
        const bool sameName = app.title.trimmed().compare(app.key, Qt::CaseInsensitive) == 0;
        // For a repeated name the label stays in the row, empty and hidden, and the stretch added
        // below fills its place, so the plus still sits at the right edge. A key "tk" with the
        // title " Tk " takes this path, as the comparison trims the title and ignores case.
        auto* title = textLabel(sameName ? QString() : app.title, captionStyle(), this, QStringLiteral("appTitle"));
        title->setOverflow(widgets::TextLabel::Overflow::elide);
        title->setVisible(!sameName);
        row->addWidget(title, 1);
        if (sameName) row->addStretch(1);
        m_plus = new widgets::GlyphView(SettingsGlyphs::plus, 14, theme::token(&TesraColors::accent), this);
        m_plus->setVisible(false);
        row->addWidget(m_plus);
        // The plus is a child widget and is switched here, but the hover background is drawn in
        // paintEvent(), which needs the update() to run again when the state changes.
        connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
            m_plus->setVisible(hovered);
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isHovered()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 6, TesraTheme::lookup(this).hover);
    }

private:
    widgets::GlyphView* m_plus;
};

} // namespace

CapturePane::CapturePane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent) {
    setObjectName(QStringLiteral("capturePane"));
    Column{Margins{28, 22, 28, 28},
           Spacing{0},
           paneTitle(QStringLiteral("Capture"), QStringLiteral("settings.capture"), m_services.help, this),
           toggleRows(),
           sizeRow(),
           new widgets::SettingsRow(withLeadingIcon(SettingsGlyphs::blocked, neverCaptureBlock(), nullptr), true, this),
           Stretch{}}
        .attachTo(this);
    // Has to come last: refresh() uses the slider, the chips and the picker without null checks,
    // and those members have no value until the helpers above have run.
    refresh();
}

QLayout* CapturePane::toggleRows() {
    PreferenceStore& repo = m_sources.preferences;
    // The entries below are filled by position, so the order of these fields matters. The closing
    // "false, true" of the secret entries passes over leadingTx and sets recommended, while the
    // single true of captureText, after an empty glyph, sets leadingTx.
    struct Toggle {
        QString name;
        QString label;
        std::optional<QString> sub;
        std::function<bool()> read;
        std::function<void(bool)> write;
        std::optional<widgets::Glyph> leading;
        bool leadingTx = false;
        bool recommended = false;
    };
    // These functions live on in the rows and in m_toggles and refer to the store itself, so the
    // store has to outlive the pane. The readers hold no value and ask the store at each call.
    const QList<Toggle> toggles = {
        {QStringLiteral("captureText"), QStringLiteral("Capture text"), std::nullopt,
         [&repo] { return repo.prefs().captureTextOn; }, [&repo](bool on) { repo.settings().setCaptureText(on); },
         std::nullopt, true},
        {QStringLiteral("captureImages"), QStringLiteral("Capture images"), std::nullopt,
         [&repo] { return repo.prefs().captureImagesOn; }, [&repo](bool on) { repo.settings().setCaptureImages(on); },
         SettingsGlyphs::image},
        {QStringLiteral("captureFiles"), QStringLiteral("Capture files"), std::nullopt,
         [&repo] { return repo.prefs().captureFilesOn; }, [&repo](bool on) { repo.settings().setCaptureFiles(on); },
         SettingsGlyphs::file},
        {QStringLiteral("keepFormatting"), QStringLiteral("Keep formatting"),
         QStringLiteral("Remember bold, links and colours along with the text."),
         [&repo] { return repo.prefs().captureRichTextOn; },
         [&repo](bool on) { repo.settings().setCaptureRichText(on); }, SettingsGlyphs::format},
        {QStringLiteral("pasteFormatting"), QStringLiteral("Paste with formatting"),
         QStringLiteral("Off pastes plain text everywhere. Use Copy as > Plain text for a one-off."),
         [&repo] { return repo.prefs().pasteRichText; }, [&repo](bool on) { repo.settings().setPasteRichText(on); },
         SettingsGlyphs::paste},
        {QStringLiteral("maskSecrets"), QStringLiteral("Detect and mask secrets"),
         QStringLiteral("API keys, tokens and card numbers are masked in the list."),
         [&repo] { return repo.prefs().maskSecrets; }, [&repo](bool on) { repo.settings().setMaskSecrets(on); },
         SettingsGlyphs::secret, false, true},
        {QStringLiteral("clearSecretClip"), QStringLiteral("Clear clipboard 30 s after copying a secret"),
         QStringLiteral("The secret is scrubbed unless you\u2019ve copied something else since."),
         [&repo] { return repo.prefs().clearSecretClip; },
         [&repo](bool on) { repo.settings().setClearSecretClipboard(on); }, SettingsGlyphs::timer, false, true},
        {QStringLiteral("autoVault"), QStringLiteral("Save everything to Vault"),
         QStringLiteral("Auto-save every capture to your Vault so nothing expires. Turning this on also saves "
                        "everything already in your history."),
         [&repo] { return repo.prefs().autoVault; }, [&repo](bool on) { repo.settings().setAutoVault(on); },
         SettingsGlyphs::keep},
    };
    auto* rows = new QVBoxLayout;
    for (const Toggle& t : toggles) {
        auto* row = new SettingsToggleRow({.label = t.label,
                                           .value = t.read(),
                                           .recommended = t.recommended,
                                           .leadingTx = t.leadingTx,
                                           .onChanged = t.write,
                                           .sub = t.sub,
                                           .leading = t.leading},
                                          this);
        row->setObjectName(t.name);
        // The reader is copied because the table ends with this method; refresh() calls the copy
        // to set the row to the stored value.
        m_toggles.append({row, t.read});
        rows->addWidget(row);
    }
    return rows;
}

QWidget* CapturePane::sizeRow() {
    PreferenceStore& repo = m_sources.preferences;
    PlainRow size = plainRow(QStringLiteral("Max item size"),
                             QStringLiteral("Skip captures larger than this. Bigger files are kept as a path only."),
                             false, this, SettingsGlyphs::size);
    // The callback only stores the size. The number beside the slider is written in refresh() from
    // the stored value, so it shows what the store holds, not what was dragged.
    m_slider = named(new SizeSlider(
                         repo.prefs().maxItemMb, [&repo](int mb) { repo.settings().setMaxItemMb(mb); }, size.row),
                     "sizeSlider");
    size.column->addSpacing(theme::kGapTight);
    size.column->addWidget(m_slider);
    m_sizeText = textLabel({}, monoStyle(12, &TesraColors::text), size.row, QStringLiteral("sizeText"));
    m_sizeText->setFixedWidth(56);
    m_sizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size.right->addWidget(m_sizeText, 0, Qt::AlignTop);
    return size.row;
}

QWidget* CapturePane::neverCaptureBlock() {
    // Not parented here: the settings row around it takes it over.
    auto* block = new QWidget;
    const auto chipBox = [this, block] {
        m_chipBox = new QWidget(block);
        m_chips = new dialogs::FlowLayout(theme::kGapTight, theme::kGapTight, m_chipBox);
        m_chips->setContentsMargins(0, 0, 0, 0);
        return m_chipBox;
    };
    Column{noMargin,
           Spacing{theme::kGapTight},
           textLabel(
               QStringLiteral("Never capture from"),
               [](const TesraColors& c) { return TesraTheme::sans(13.5, c.text, std::nullopt, 500); }, block),
           textLabel(QStringLiteral("Copies from these apps never enter Tesra. Good for password managers."),
                     captionStyle(), block),
           chipBox(),
           Cell{.widget = m_addApp = named(settingsButton(
                                               QStringLiteral("Add app\u2026"), SettingsGlyphs::plus,
                                               [this] { openBlockPicker(); }, false, false, block),
                                           "addApp"),
                .align = Qt::AlignLeft},
           blockPicker(block)}
        .attachTo(block);
    return block;
}

QWidget* CapturePane::blockPicker(QWidget* block) {
    auto* picker = new InlinePanel(block);
    m_picker = named(picker, "blockPicker");
    auto* openNow =
        textLabel(QStringLiteral("Open right now"), labelStyle(), m_picker, QStringLiteral("pickerHeading"));
    // The heading stays on one line, whole, when the panel is narrow; the refresh button sits right after it.
    openNow->setOverflow(widgets::TextLabel::Overflow::elide);
    // An eliding label may shrink below its text. Taking the size hint as the minimum, with a
    // fixed policy, rules out both shrinking and stretching; the text has to be set before this.
    openNow->setMinimumWidth(openNow->sizeHint().width());
    openNow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    picker->column()->addLayout(Row{
        openNow,
        m_refresh = named(
            new widgets::GhostIconButton(
                {.icon = SettingsGlyphs::refresh, .onTap = {}, .size = 24, .iconSize = 13, .tooltip = {}}, m_picker),
            "pickerRefresh"),
        Stretch{},
        named(settingsButton(
                  QStringLiteral("Done"), std::nullopt, [this] { closeBlockPicker(); }, false, false, m_picker),
              "pickerDone")}
                                    .release());
    m_pickerNote = textLabel({}, captionStyle(), m_picker, QStringLiteral("pickerNote"));
    picker->column()->addWidget(m_pickerNote);
    // The list is as tall as its entries up to 210 px and scrolls only beyond that (rebuildPicker sets its height):
    // left to the pane's layout it got the room of two entries and scrolled inside the scrolling pane.
    m_pickerScroll = named(new QScrollArea(m_picker), "pickerScroll");
    m_pickerScroll->setFrameShape(QFrame::NoFrame);
    m_pickerScroll->setWidgetResizable(true);
    m_pickerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pickerScroll->viewport()->setAutoFillBackground(false);
    m_pickerList = Column{noMargin, Spacing{0}}.attachTo(new QWidget);
    m_pickerScroll->setWidget(m_pickerList);
    // Has to follow setWidget(), which turns the automatic background on for the widget it
    // receives. Set earlier, this would be undone and the list would paint its own fill over the
    // panel.
    m_pickerList->setAutoFillBackground(false);
    picker->column()->addWidget(m_pickerScroll);
    return m_picker;
}

void CapturePane::refresh() {
    for (const auto& [row, read] : m_toggles)
        row->setValue(read());
    m_slider->setValue(m_sources.preferences.prefs().maxItemMb);
    m_sizeText->setText(QStringLiteral("%1 MB").arg(m_sources.preferences.prefs().maxItemMb));
    rebuildChips();
    m_addApp->setVisible(!m_pickerOpen);
    m_picker->setVisible(m_pickerOpen);
    // A closed picker keeps its old entries. They are not seen again, because loadRunningApps()
    // sets the open and loading flags before its first refresh(), and loading empties the list.
    if (m_pickerOpen) rebuildPicker();
}

QStringList CapturePane::blockedKeys() const {
    QStringList keys(m_sources.preferences.prefs().captureBlocklist.begin(),
                     m_sources.preferences.prefs().captureBlocklist.end());
    // Sorting gives the chips steady places and lets rebuildChips() compare two lists directly;
    // otherwise the same keys in another order would count as a change.
    std::sort(keys.begin(), keys.end());
    return keys;
}

QStringList CapturePane::offeredKeys() const {
    QStringList keys;
    // Order and repeats of m_running are kept. Two applications with one key give two offers,
    // which matches the two entries rebuildPicker() makes and the height it reckons from the
    // number of offers.
    for (const platform::RunningApp& app : m_running) {
        if (!m_sources.preferences.prefs().captureBlocklist.contains(app.key)) keys << app.key;
    }
    return keys;
}

void CapturePane::rebuildChips() {
    const QStringList keys = blockedKeys();
    if (keys == m_shownChips) return;
    m_shownChips = keys;
    // takeAt() gives back the layout item alone. The chip is a child of m_chipBox and has to be
    // deleted too, or it would stay on screen outside the layout.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& key : keys)
        m_chips->addWidget(new BlockChip(
            key, [this, key] { m_sources.preferences.settings().removeCaptureBlock(key); }, m_chipBox));
    m_chipBox->setVisible(!keys.isEmpty());
}

void CapturePane::rebuildPicker() {
    // While a load runs the button has no action, so it cannot start a second one. Afterwards it
    // calls openBlockPicker(), which reloads the open picker.
    m_refresh->setOnTap(m_pickerLoading ? std::function<void()>() : [this] { openBlockPicker(); });
    // Loading counts as having no offers, although m_running still holds the last result. This
    // clears the list first, so a reload that finds the same keys still differs from m_shownOffers
    // and makes new entries with the new titles.
    const QStringList offers = m_pickerLoading ? QStringList() : offeredKeys();
    if (m_pickerLoading) {
        m_pickerNote->setText(QStringLiteral("Looking at open windows\u2026"));
    } else if (offers.isEmpty()) {
        m_pickerNote->setText(QStringLiteral("Nothing else is open. Open the app you want to block, then refresh."));
    }
    m_pickerNote->setVisible(m_pickerLoading || offers.isEmpty());
    // Blocking an application drops its key from the offers, so the next refresh() gets past this
    // check and removes the entry without asking for the running applications again.
    if (offers == m_shownOffers) return;
    m_shownOffers = offers;
    // The cast relies on the Column in blockPicker() giving the list a QVBoxLayout; another kind
    // of layout there needs a change here.
    auto* list = static_cast<QVBoxLayout*>(m_pickerList->layout());
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const platform::RunningApp& app : m_running) {
        if (!offers.contains(app.key)) continue;
        list->addWidget(new AppEntry(
            app, [this, key = app.key] { m_sources.preferences.settings().addCaptureBlock(key); }, m_pickerList));
    }
    // Four entries give 120 px and seven give 210. Ten would need 300, so they are held at 210 and
    // the rest is reached by scrolling.
    m_pickerScroll->setFixedHeight(std::min(kPickerListHeight, int(offers.size()) * kEntryHeight));
    m_pickerScroll->setVisible(!offers.isEmpty());
}

void CapturePane::openBlockPicker() {
    platform::guarded(loadRunningApps(), QStringLiteral("settings: running applications"));
}

// A load under way is not cancelled. It still stores its result and refreshes, but the panel stays
// hidden unless it has been opened again.
void CapturePane::closeBlockPicker() {
    m_pickerOpen = false;
    refresh();
}

QCoro::Task<void> CapturePane::loadRunningApps() {
    // Tells after the await whether the pane still exists. It may be destroyed meanwhile, and the
    // resumed coroutine must not touch its members then.
    const QPointer<CapturePane> self(this);
    m_pickerOpen = true;
    m_pickerLoading = true;
    refresh();
    QList<platform::RunningApp> apps;
    // Without this service the list stays empty and the picker says that nothing else is open. The
    // result waits in a local until the pane is known to exist.
    if (m_services.runningApps) apps = co_await m_services.runningApps();
    if (!self) co_return;
    m_running = std::move(apps);
    m_pickerLoading = false;
    refresh();
}

// The pane gets no parent here, so the caller has to give it one or delete it.
QWidget* makeCapturePane(const PaneContext& context) { return new CapturePane(context); }

} // namespace tesra::ui::settings
