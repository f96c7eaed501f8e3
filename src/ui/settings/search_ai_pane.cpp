/*
 * Shows the on-device AI settings and keeps them in step with the stored preferences and the
 * engine's state. The constructor's row builders create the widgets and wire their handlers, which
 * write through AiSettings; refresh then copies the current preferences, status and backlogs into
 * those widgets, so it can run as often as needed. The models' size is read asynchronously into
 * m_modelsBytes, and removal runs as a coroutine too; both end in refresh. Short confirmations are
 * kept in m_message and m_cleared until a timer resets them.
 */
#include "ui/settings/search_ai_pane.h"

#include "data/ai/ai_settings.h"
#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/analysis_progress.h"
#include "data/repo/preference_store.h"
#include "platform/log/error_guard.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_format.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_services.h"
#include "util/text/counted.h"
#include "util/time/timer_source.h"
#include "widgets/layout_builder.h"
#include "widgets/settings_toggle.h"
#include "widgets/settings_toggle_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

namespace tesra::ui::settings {

using namespace std::chrono_literals;
using ai::KestleStatus;
using repo::PreferenceStore;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::SettingsToggleRow;
using namespace widgets::layout;

// The switch has no default, so a compiler can warn when a new status lacks a text; the final
// return covers a value outside the enumerators.
QString SearchAiPane::statusText(KestleStatus status) {
    switch (status) {
    case KestleStatus::unavailable:
        // The engine is a program shipped beside Tesra; a person cannot "bundle" it, only learn it is missing.
        return QStringLiteral("Not available: this copy of Tesra came without its AI engine.");
    case KestleStatus::off:
        return QStringLiteral("Off");
    case KestleStatus::downloading:
        return QStringLiteral("Downloading models (~750 MB, one-time)\u2026");
    case KestleStatus::stageA:
        return QStringLiteral("Basic tags now \u00b7 loading ML models\u2026");
    case KestleStatus::keywordOnly:
        return QStringLiteral("Ready: semantic search off (embeddings disabled)");
    case KestleStatus::ready:
        return QStringLiteral("Ready: full local ML");
    }
    return {};
}

namespace {

// Returns a pointer to a TesraColors member rather than a colour, so the tone can be looked up in
// whichever colour set applies. The default covers off and keywordOnly.
QColor TesraColors::*statusTone(KestleStatus status) {
    switch (status) {
    case KestleStatus::unavailable:
        return &TesraColors::textMuted;
    case KestleStatus::downloading:
    case KestleStatus::stageA:
        return &TesraColors::accent;
    case KestleStatus::ready:
        return &TesraColors::success;
    default:
        return &TesraColors::textSecondary;
    }
}

} // namespace

// m_lastStatus starts at the current status, so the first repoChanged reloads the models' size
// just when the status has moved since. The rows must exist before refresh runs, because it
// dereferences the widgets their builders store.
SearchAiPane::SearchAiPane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent), m_lastStatus(context.sources.ai.kestleStatus()) {
    setObjectName(QStringLiteral("searchAiPane"));
    Column{Margins{28, 22, 28, 28},
           Spacing{0},
           paneTitle(QStringLiteral("Search and AI"), QStringLiteral("settings.searchAi"), m_services.help, this),
           enrichRow(),
           toggleRows(),
           speedRow(),
           describeHistoryRow(),
           modelsRow(),
           personalRankRow(),
           clearRankingRow(),
           Stretch{}}
        .attachTo(this);
    refresh();
}

QWidget* SearchAiPane::enrichRow() {
    // The enrichment switch with its status and backlog.
    PreferenceStore& repo = m_sources.preferences;
    ai::AiSettings& ai = m_sources.ai;
    PlainRow enrich = plainRow(QStringLiteral("On-device smart tags"),
                               QStringLiteral("Classifies saved (Vault) items locally: categories, content tags, and "
                                              "searchable OCR text from images. Nothing leaves your device."),
                               false, this);
    // The three lines start empty; refresh fills them and hides the two backlog lines while their
    // counts are zero.
    m_status = textLabel({}, monoStyle(10, &TesraColors::textMuted), enrich.row, QStringLiteral("aiStatus"));
    m_tagging = textLabel({}, monoStyle(10, &TesraColors::accent), enrich.row, QStringLiteral("taggingLine"));
    m_vectors = textLabel({}, monoStyle(10, &TesraColors::accent), enrich.row, QStringLiteral("vectorLine"));
    enrich.column->addWidget(m_status);
    enrich.column->addWidget(m_tagging);
    enrich.column->addWidget(m_vectors);
    m_enrich = named(new widgets::SettingsToggle(repo.prefs().mlEnrich, {}, enrich.row), "enrichSwitch");
    // The tap stores the opposite of the saved preference and does not touch the switch; refresh
    // sets the switch from the preference. The lambda holds references, so the preference store
    // and the AI settings must outlive it.
    m_enrich->setOnTap([&repo, &ai] {
        if (!ai.sidecar()) return; // without a sidecar the switch is inert
        ai.setMlEnrich(!repo.prefs().mlEnrich);
    });
    enrich.right->addWidget(m_enrich, 0, Qt::AlignTop);
    return enrich.row;
}

QLayout* SearchAiPane::toggleRows() {
    PreferenceStore& repo = m_sources.preferences;
    ai::AiSettings& ai = m_sources.ai;
    // One switch as data: `name` becomes the object name, `read` fetches the stored value each
    // time it is called, and `write` passes a change to AiSettings.
    struct Toggle {
        QString name;
        QString label;
        QString sub;
        std::function<bool()> read;
        std::function<void(bool)> write;
    };
    const QList<Toggle> toggles = {
        {QStringLiteral("aiOcr"), QStringLiteral("Image text (OCR)"),
         QStringLiteral("Pull searchable text out of images and screenshots."), [&repo] { return repo.prefs().aiOcr; },
         [&ai](bool on) { ai.setAiOcr(on); }},
        {QStringLiteral("aiImageTags"), QStringLiteral("Smart content tags"),
         QStringLiteral("Tag what an image shows (people, animal, product\u2026). The primary category is kept either "
                        "way."),
         [&repo] { return repo.prefs().aiImageTags; }, [&ai](bool on) { ai.setAiImageTags(on); }},
        {QStringLiteral("aiEmbeddings"), QStringLiteral("Semantic search"),
         QStringLiteral("Embed items so you can search by meaning, not just keywords. Off makes search lexical-only."),
         [&repo] { return repo.prefs().aiEmbeddings; }, [&ai](bool on) { ai.setAiEmbeddings(on); }},
        {QStringLiteral("aiContext"), QStringLiteral("Remember where copies came from"),
         QStringLiteral("Note the window, the page link and the words around what you copy, so titles and search know "
                        "what it was for. Stays on this device and never syncs. Never kept for passwords or keys. Off "
                        "forgets it all."),
         [&repo] { return repo.prefs().aiContext; }, [&ai](bool on) { ai.setAiContext(on); }},
        {QStringLiteral("describeItems"), QStringLiteral("Describe items"),
         QStringLiteral("Give each new item a short title and topic tags, so you can search what a photo shows or what "
                        "a copy was for. Uses a one-time ~666 MB download and about a second of background work per "
                        "item."),
         [&repo] { return repo.prefs().describeItems; }, [&ai](bool on) { ai.setDescribeItems(on); }},
    };
    auto* rows = new QVBoxLayout;
    for (const Toggle& t : toggles) {
        auto* row =
            new SettingsToggleRow({.label = t.label, .value = t.read(), .onChanged = t.write, .sub = t.sub}, this);
        row->setObjectName(t.name);
        // The reader is copied into m_toggles because the local list ends with this method, while
        // refresh goes on calling the reader for later updates.
        m_toggles.append({row, t.read});
        rows->addWidget(row);
    }
    return rows;
}

QWidget* SearchAiPane::speedRow() {
    ai::AiSettings& ai = m_sources.ai;
    PlainRow speed = plainRow(QStringLiteral("Analysis speed"),
                              QStringLiteral("How much CPU the background passes may use. Gentle keeps an old or busy "
                                             "machine responsive; Fast finishes sooner but competes with what you are "
                                             "doing."),
                              false, this);
    m_speedRow = named(speed.row, "analysisSpeedRow");
    // The segment index doubles as the numeric value of AnalysisSpeed in both directions: picking
    // "Fast" passes index 2 as AnalysisSpeed(2), and refresh selects by the same cast. Reordering
    // the labels or the enumerators alone would store the wrong speed.
    m_speed = named(new Segmented(
                        {QStringLiteral("Gentle"), QStringLiteral("Balanced"), QStringLiteral("Fast")},
                        int(m_sources.preferences.prefs().analysisSpeed),
                        [&ai](int i) { ai.setAnalysisSpeed(prefs::AnalysisSpeed(i)); }, speed.row),
                    "analysisSpeed");
    speed.right->addWidget(m_speed, 0, Qt::AlignTop);
    return m_speedRow;
}

QWidget* SearchAiPane::describeHistoryRow() {
    ai::AiSettings& ai = m_sources.ai;
    // Kept out of m_toggles, whose rows follow the enrichment switch alone; this row also needs
    // describeItems to be on before refresh shows it.
    m_describeEverything = named(
        new SettingsToggleRow(
            {.label = QStringLiteral("Describe history too"),
             .value = m_sources.preferences.prefs().describeEverything,
             .onChanged = [&ai](bool on) { ai.setDescribeEverything(on); },
             .sub = QStringLiteral("Also describe clipboard items you never saved to the vault, not just vault items "
                                   "and photos. Each costs about a second in the background. Turn off to describe "
                                   "vault items only.")},
            this),
        "describeEverything");
    return m_describeEverything;
}

QWidget* SearchAiPane::modelsRow() {
    // The caption starts empty because its wording depends on the enrichment switch; refresh
    // writes it through m_modelsCaption.
    PlainRow models = plainRow(QStringLiteral("Downloaded ML models"), QString(), false, this);
    m_modelsRow = named(models.row, "modelsRow");
    m_modelsCaption = models.caption;
    m_modelsMessage =
        textLabel({}, monoStyle(10.5, &TesraColors::success), models.row, QStringLiteral("modelsMessage"));
    models.column->addWidget(m_modelsMessage);
    m_modelsSize = textLabel({}, monoStyle(12, &TesraColors::text), models.row, QStringLiteral("modelsSize"));
    models.right->addWidget(m_modelsSize);
    // Created without a handler. refresh installs one when removal is possible and takes it away
    // again when it is not.
    m_remove =
        named(settingsButton(QStringLiteral("Remove"), std::nullopt, {}, false, true, models.row), "removeModels");
    models.right->addWidget(m_remove);
    return m_modelsRow;
}

QWidget* SearchAiPane::personalRankRow() {
    ai::AiSettings& ai = m_sources.ai;
    // Has its own field because refresh changes more than its value: whether it is the last row
    // depends on the row below being visible.
    m_personal = named(
        new SettingsToggleRow(
            {.label = QStringLiteral("Personalized ranking"),
             .value = m_sources.preferences.prefs().personalRank,
             .onChanged = [&ai](bool on) { ai.setPersonalRank(on); },
             .sub = QStringLiteral("Items you pick often, for a search or into an app, rank higher over time. Learned "
                                   "and stored on this device only.")},
            this),
        "personalRank");
    return m_personal;
}

QWidget* SearchAiPane::clearRankingRow() {
    // Not parented here: the settings row around it takes it over.
    auto* clear = new QWidget;
    Row{noMargin,
        Cell{.widget = textLabel(QStringLiteral("Start fresh: forget which items ranking has learned to favor."),
                                 captionStyle(), clear),
             .stretch = 1},
        m_clear = named(new AccentLink(
                            QStringLiteral("Clear learned ranking"), [this] { clearLearnedRanking(); }, clear),
                        "clearRanking")}
        .attachTo(clear);
    m_clearRow = new widgets::SettingsRow(clear, true, this);
    return m_clearRow;
}

SearchAiPane::~SearchAiPane() = default;

// Reading the size is asynchronous and ends in another refresh, so it is repeated here just when
// the engine's status changes, for instance from downloading to ready. The new status is stored
// before the read starts, so further notifications with the same status do not start another one.
// The base handler runs in either case.
void SearchAiPane::repoChanged() {
    const KestleStatus status = m_sources.ai.kestleStatus();
    if (status != m_lastStatus) {
        m_lastStatus = status;
        loadModelsBytes();
    }
    SettingsPane::repoChanged();
}

void SearchAiPane::refresh() {
    const prefs::Preferences& prefs = m_sources.preferences.prefs();
    ai::AiSettings& ai = m_sources.ai;
    const bool on = prefs.mlEnrich;
    const KestleStatus status = ai.kestleStatus();
    m_enrich->setValue(on);
    m_status->setText(statusText(status));
    m_status->setStyle(monoStyle(10, statusTone(status)));
    // With enrichment off the backlogs count as zero, which hides both progress lines even if
    // items are still waiting.
    const int tagging = on ? m_sources.analysis.enrichBacklog() : 0;
    const int vectors = on ? m_sources.analysis.vectorBacklog() : 0;
    m_tagging->setText(
        QStringLiteral("tagging %1 %2\u2026").arg(fmtCount(tagging), tesra::text::noun(tagging, u"item", u"items")));
    m_tagging->setVisible(tagging > 0);
    m_vectors->setText(QStringLiteral("updating search for %1 %2\u2026")
                           .arg(fmtCount(vectors), tesra::text::noun(vectors, u"item", u"items")));
    m_vectors->setVisible(vectors > 0);

    for (const auto& [row, read] : m_toggles) {
        // The value is updated even for a row about to be hidden, so it is right as soon as
        // enrichment is turned on again.
        row->setValue(read());
        row->setVisible(on);
    }
    m_speed->setSelected(int(prefs.analysisSpeed));
    m_speedRow->setVisible(on);
    m_describeEverything->setValue(prefs.describeEverything);
    // Needs both switches: with enrichment on but describeItems off, the row stays hidden and its
    // stored value is kept.
    m_describeEverything->setVisible(on && prefs.describeItems);

    const bool downloading = m_sources.analysis.modelsDownloading();
    // An unset size is not equal to 0, so the row is visible while the size is unknown and shows
    // an ellipsis. A known 0 hides it unless a download is running; without a sidecar it is hidden
    // whatever the size.
    m_modelsRow->setVisible(ai.sidecar() && !(m_modelsBytes == 0 && !downloading));
    m_modelsCaption->setText(QStringLiteral("Power smart tags and semantic search. Remove them to reclaim the space; "
                                            "they re-download if you turn smart tags back on.") +
                             (on ? QStringLiteral(" Turn off on-device smart tags first.") : QString()));
    m_modelsMessage->setText(m_message);
    m_modelsMessage->setVisible(!m_message.isEmpty());
    m_modelsSize->setText(m_modelsBytes ? fmtBytes(*m_modelsBytes) : QStringLiteral("\u2026"));
    const bool removing = ai.removingModels();
    m_remove->setLabel(removing ? QStringLiteral("Removing\u2026") : QStringLiteral("Remove"));
    // Removal needs enrichment off, no download, no removal under way and a known size above zero;
    // value_or(0) makes an unknown size count as nothing to remove. With enrichment off, both
    // flags false and 5000 bytes the handler is set; turning enrichment on replaces it with an
    // empty one.
    const bool canRemove = !on && !downloading && !removing && m_modelsBytes.value_or(0) > 0;
    m_remove->setOnTap(canRemove ? std::function<void()>([this] { removeModels(); }) : std::function<void()>());

    m_personal->setValue(prefs.personalRank);
    // The clear row below is hidden while personalized ranking is off, which makes this the last
    // visible row.
    m_personal->setLast(!prefs.personalRank);
    m_clearRow->setVisible(prefs.personalRank);
    m_clear->setText(m_cleared ? QStringLiteral("Cleared") : QStringLiteral("Clear learned ranking"));
    m_clear->setColor(theme::token(m_cleared ? &TesraColors::success : &TesraColors::accent));
}

// Starts the read without waiting for it; the string labels the operation for the guard. The
// result arrives through refresh.
void SearchAiPane::loadModelsBytes() { platform::guarded(readModelsBytes(), QStringLiteral("settings: models size")); }

QCoro::Task<void> SearchAiPane::readModelsBytes() {
    // The pane can be destroyed while the coroutine is suspended. The QPointer lives in the
    // coroutine's frame and turns null then, so it must be tested after the co_await and before
    // any member is used.
    const QPointer<SearchAiPane> self(this);
    const qint64 bytes = co_await m_sources.ai.modelsBytes();
    if (!self) co_return;
    m_modelsBytes = bytes;
    refresh();
}

void SearchAiPane::removeModels() { platform::guarded(runRemove(), QStringLiteral("settings: remove models")); }

QCoro::Task<void> SearchAiPane::runRemove() {
    const QPointer<SearchAiPane> self(this);
    // Drops the result of an earlier removal before the new one starts, so an old figure does not
    // stand beside it.
    m_message.clear();
    refresh();
    const qint64 freed = co_await m_sources.ai.removeModels();
    if (!self) co_return;
    // The size is read again before the message is set, so the last refresh works with what is
    // left on disk. This is a second suspension, and readModelsBytes returns normally even if the
    // pane has gone, so the pointer has to be tested again here.
    co_await readModelsBytes();
    if (!self) co_return;
    // No message is set when nothing was freed, and then no timer is needed to remove it.
    m_message = freed > 0 ? QStringLiteral("Freed %1.").arg(fmtBytes(freed)) : QString();
    refresh();
    if (freed > 0) {
        // The lambda captures the pane itself, so the result of singleShot is kept in a member
        // beside the state it resets.
        m_messageTimer = m_services.timers->singleShot(4s, [this] {
            m_message.clear();
            refresh();
        });
    }
}

// Clears the learned data at once, then uses m_cleared for feedback: refresh shows the link as
// "Cleared" in the success colour until the timer resets the flag after two seconds.
void SearchAiPane::clearLearnedRanking() {
    m_sources.analysis.clearPersonalMemory();
    m_cleared = true;
    refresh();
    m_clearedTimer = m_services.timers->singleShot(2s, [this] {
        m_cleared = false;
        refresh();
    });
}

// The first size read starts here and not in the constructor. A pane constructed directly shows an
// ellipsis for the size until loadModelsBytes is called or the engine's status changes. The pane
// is returned without a parent, so the caller has to place it.
QWidget* makeSearchAiPane(const PaneContext& context) {
    auto* pane = new SearchAiPane(context);
    pane->loadModelsBytes();
    return pane;
}

} // namespace tesra::ui::settings
