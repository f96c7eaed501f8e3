/*
 * Builds the settings pane for general preferences, the global shortcuts and the permission to
 * paste for the user. The constructor makes the widgets once and collects the switches and
 * shortcut rows in lists; refresh() then brings the stored values, shortcut conflicts and
 * permission state into them. Changes go from a widget's callback to the preference store, and no
 * callback here refreshes after such a write. The permission is not a preference: two coroutines
 * ask the services for it, keep the answer in m_access and call refresh() themselves.
 */
#include "ui/settings/general_pane.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/preference_store.h"
#include "platform/hotkeys/shortcut_label.h"
#include "platform/log/error_guard.h"
#include "platform/platform_text.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/settings/hotkey_row.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_services.h"
#include "widgets/layout_builder.h"
#include "widgets/settings_toggle_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using platform::HotkeyBinding;
using prefs::Preferences;
using repo::PreferenceStore;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::SettingsToggleRow;
using namespace widgets::layout;

namespace {

// Ties a shortcut's texts to its place in the preferences. The functions receive the store as an
// argument instead of capturing one, so a single table can serve any pane. The id is what
// refresh() looks for among the failed hotkeys.
struct HotkeyEntry {
    QString id;
    QString label;
    QString description;
    std::function<HotkeyBinding(const PreferenceStore&)> read;
    std::function<void(PreferenceStore&, const HotkeyBinding&)> write;
    bool stack = false; // shown only while the paste stack is on
};

// The order of this table is part of the logic: row i of the pane belongs to entry i, and
// refresh() looks only at earlier entries for the holder of a contested chord.
QList<HotkeyEntry> hotkeyEntries() {
    QList<HotkeyEntry> table = {
        {QStringLiteral("history"), QStringLiteral("Open history shortcut"),
         QStringLiteral("Global hotkey to summon the full popup."),
         [](const PreferenceStore& r) { return r.prefs().historyHotkey; },
         [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setHistoryHotkey(b); }},
        {QStringLiteral("mini"), QStringLiteral("Mini picker shortcut"),
         QStringLiteral("Summon the compact, cursor-anchored picker."),
         [](const PreferenceStore& r) { return r.prefs().miniHotkey; },
         [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setMiniHotkey(b); }},
        {QStringLiteral("capture"), QStringLiteral("Save and annotate shortcut"),
         QStringLiteral("Capture the selection or clipboard to your Vault and label it."),
         [](const PreferenceStore& r) { return r.prefs().captureHotkey; },
         [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setCaptureHotkey(b); }},
        {QStringLiteral("promote"), QStringLiteral("Promote-last shortcut"),
         QStringLiteral("Keep the most recent capture in place."),
         [](const PreferenceStore& r) { return r.prefs().promoteHotkey; },
         [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setPromoteHotkey(b); }},
    };
    for (int n = 1; n <= 5; ++n) {
        // The shortcuts are numbered from 1 to 5 but stored from index 0, hence n - 1 in both
        // functions. They copy n because they outlive the loop.
        table.append({QStringLiteral("quickPaste%1").arg(n), QStringLiteral("Quick-paste #%1 shortcut").arg(n),
                      n == 1 ? QStringLiteral("Paste the newest item from any device into the app you\u2019re in.")
                             : QStringLiteral("Paste the #%1 most-recent item from any device.").arg(n),
                      [n](const PreferenceStore& r) {
                          // The stored list may be shorter than five. With three bindings, n = 4
                          // asks for index 3, which is not below 3, so the default at index 3 is
                          // used; the defaults therefore need all five entries.
                          const QList<HotkeyBinding> list = r.prefs().quickPasteHotkeys;
                          return n - 1 < list.size() ? list[n - 1] : Preferences::defaultQuickPasteHotkeys()[n - 1];
                      },
                      [n](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setQuickPasteHotkey(n - 1, b); }});
    }
    // The closing true sets the stack field, which makes refresh() hide the row and leave its
    // chord out of the conflict search while the paste stack is off.
    table.append({QStringLiteral("stackPush"), QStringLiteral("Add to paste stack"),
                  QStringLiteral("Queue what you have selected, or what you just copied."),
                  [](const PreferenceStore& r) { return r.prefs().stackPushHotkey; },
                  [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setStackPushHotkey(b); }, true});
    table.append({QStringLiteral("stackPop"), QStringLiteral("Paste next from stack"),
                  QStringLiteral("Pastes the next queued item and removes it from the queue."),
                  [](const PreferenceStore& r) { return r.prefs().stackPopHotkey; },
                  [](PreferenceStore& r, const HotkeyBinding& b) { r.settings().setStackPopHotkey(b); }, true});
    return table;
}

const QList<HotkeyEntry>& entries() {
    // Built at the first call and kept from then on, so the nested loops in refresh() can index it
    // without making the table again.
    static const QList<HotkeyEntry> all = hotkeyEntries();
    return all;
}

} // namespace

GeneralPane::GeneralPane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent) {
    setObjectName(QStringLiteral("generalPane"));
    PreferenceStore& repo = m_sources.preferences;
    // The choice rows use an option's position as the enum's value: int() selects the option, and
    // Appearance(i) or PopupSize(i) turns the picked one back. "Light" at position 2 is stored as
    // Appearance(2), so the options have to stay in the order of the enumerators, counted from 0.
    Column{
        Margins{28, 22, 28, 28},
        Spacing{0},
        paneTitle(QStringLiteral("General"), QStringLiteral("settings.general"), m_services.help, this),
        toggleRow(
            QStringLiteral("launchAtLogin"), QStringLiteral("Launch Tesra at login"),
            QStringLiteral("Start capturing the moment you sign in."), [&repo] { return repo.prefs().launchAtLogin; },
            [&repo](bool on) { repo.settings().setLaunchAtLogin(on); }),
        shortcutRows(),
        changeShortcutHelp(),
        toggleRow(
            QStringLiteral("showTray"), platform::platformText(QStringLiteral("Show icon in menu bar"), m_services.os),
            QStringLiteral("Hide it to run purely from the hotkey."), [&repo] { return repo.prefs().showTray; },
            [&repo](bool on) { repo.settings().setShowTrayIcon(on); }),
        choiceRow(
            "appearance", QStringLiteral("Appearance"), std::nullopt,
            {QStringLiteral("System"), QStringLiteral("Dark"), QStringLiteral("Light")}, int(repo.prefs().appearance),
            [&repo](int i) { repo.settings().setAppearance(platform::Appearance(i)); }, m_appearance),
        choiceRow(
            "popupSize", QStringLiteral("Popup size"),
            QStringLiteral("How tall the history popup opens. Mini shows just the last few items."),
            {QStringLiteral("Mini"), QStringLiteral("Small"), QStringLiteral("Standard")}, int(repo.prefs().popupSize),
            [&repo](int i) { repo.settings().setPopupSize(platform::PopupSize(i)); }, m_popupSize),
        toggleRow(
            QStringLiteral("pasteOnSelect"), QStringLiteral("Paste directly on select"),
            QStringLiteral("Copy and paste into the frontmost app in one press."),
            [&repo] { return repo.prefs().pasteOnSelect; }, [&repo](bool on) { repo.settings().setPasteOnSelect(on); }),
        toggleRow(
            QStringLiteral("vaultAnimation"), QStringLiteral("Show vault animation"),
            QStringLiteral("Show the gemstone flourish for vault feedback."),
            [&repo] { return repo.prefs().vaultAnimation; },
            [&repo](bool on) { repo.settings().setVaultAnimation(on); }),
        toggleRow(
            QStringLiteral("promotionSound"), QStringLiteral("Play sound on promotion"),
            QStringLiteral("Use the bundled Tesra WAV only when an item is promoted."),
            [&repo] { return repo.prefs().promotionSound; },
            [&repo](bool on) { repo.settings().setPromotionSound(on); }),
        m_accessSection = sectionLabel(QStringLiteral("Accessibility"), this),
        accessRow(),
        sectionLabel(QStringLiteral("Power features"), this),
        toggleRow(
            QStringLiteral("multiCombine"), QStringLiteral("Multi-select to combine"),
            QStringLiteral("Pick several history items, then paste them as one block."),
            [&repo] { return repo.prefs().multiCombine; }, [&repo](bool on) { repo.settings().setMultiCombine(on); }),
        toggleRow(
            QStringLiteral("reminders"), QStringLiteral("Clip reminders"),
            QStringLiteral("Set a reminder on any item and get a nudge later."),
            [&repo] { return repo.prefs().reminders; }, [&repo](bool on) { repo.settings().setReminders(on); }),
        toggleRow(
            QStringLiteral("pasteAtCaret"), QStringLiteral("Open history at the cursor"),
            QStringLiteral("Summon the picker near your text cursor when we can."),
            [&repo] { return repo.prefs().pasteAtCaret; }, [&repo](bool on) { repo.settings().setPasteAtCaret(on); }),
        toggleRow(
            QStringLiteral("pasteStack"), QStringLiteral("Sequential paste stack"),
            QStringLiteral("Queue several items, then paste them one at a time in order. Adds two shortcuts."),
            [&repo] { return repo.prefs().pasteStackOn; }, [&repo](bool on) { repo.settings().setPasteStack(on); },
            true),
        Stretch{}}
        .attachTo(this);
    // Comes after the whole column is built, because refresh() uses the choice rows, the
    // permission widgets and the lists filled by the helpers. It also gives the permission buttons
    // their first actions.
    refresh();
}

SettingsToggleRow* GeneralPane::toggleRow(const QString& name, const QString& label, const QString& sub,
                                          std::function<bool()> read, std::function<void(bool)> write, bool last) {
    // read() is called here for the first value and moved into m_toggles only afterwards; the
    // other way round, the call would use a moved-from function.
    auto* row = new SettingsToggleRow(
        {.label = label, .value = read(), .last = last, .onChanged = std::move(write), .sub = sub}, this);
    row->setObjectName(name);
    m_toggles.append({row, std::move(read)});
    return row;
}

QLayout* GeneralPane::shortcutRows() {
    // One row for each shortcut, in a column of their own: the paste stack's two come and go with the stack.
    auto* rows = new QVBoxLayout;
    PreferenceStore& repo = m_sources.preferences;
    for (const HotkeyEntry& entry : entries()) {
        // The callback holds its own copy of the write function and refers to the store directly,
        // so a new chord is stored without passing through the pane.
        auto* row =
            new HotkeyRow({.label = entry.label,
                           .description = entry.description,
                           .onChanged = [&repo, write = entry.write](const HotkeyBinding& b) { write(repo, b); },
                           .unregisterAll = m_services.unregisterAllHotkeys,
                           .reregister = m_sources.hotkeysChanged,
                           .help = m_services.help,
                           .os = m_services.os},
                          this);
        row->setObjectName(QStringLiteral("hotkey_") + entry.id);
        // Rows are appended in table order and never removed, so m_hotkeys[i] and entries()[i]
        // stay a pair, which refresh() relies on.
        m_hotkeys.append(row);
        rows->addWidget(row);
    }
    return rows;
}

QWidget* GeneralPane::changeShortcutHelp() {
    auto* help = new widgets::LearnMore(QStringLiteral("hotkey.change"), m_services.help,
                                        QStringLiteral("How to change a shortcut"), 11.5, this);
    help->setContentsMargins(0, theme::kGap, 0, theme::kGap);
    return help;
}

QWidget* GeneralPane::choiceRow(const char* name, const QString& label, const std::optional<QString>& caption,
                                const QStringList& options, int selected, std::function<void(int)> onPick,
                                Segmented*& choice) {
    PlainRow row = plainRow(label, caption, false, this);
    // choice refers to the caller's member, such as m_appearance. Setting it here lets refresh()
    // move the selection later to match the stored preference.
    choice = named(new Segmented(options, selected, std::move(onPick), row.row), name);
    row.right->addWidget(choice);
    return row.row;
}

QWidget* GeneralPane::accessRow() {
    // Not parented here: the settings row below takes it over.
    auto* access = new QWidget;
    // The buttons start without an action. refresh() gives them one, or takes it away while a
    // grant is running.
    const auto button = [access](const QString& label, bool accent, const char* name) {
        return named(settingsButton(label, std::nullopt, {}, accent, false, access), name);
    };
    Column{noMargin,
           Spacing{theme::kGapTight},
           Row{textLabel(QStringLiteral("Let Tesra paste for you"), labelStyle(), access), Stretch{},
               m_accessState =
                   textLabel({}, monoStyle(10.5, &TesraColors::textSecondary), access, QStringLiteral("accessState"))},
           textLabel(platform::platformText(
                         QStringLiteral("macOS asks permission before any app can press keys for you. Tesra uses it to "
                                        "paste the item you pick straight into the app you were just in, and to grab "
                                        "your selection when you press the save and annotate hotkey."),
                         m_services.os),
                     captionStyle(), access, QStringLiteral("accessExplanation")),
           textLabel(QStringLiteral("Everything else works without it. Picking an item still copies it, you just "
                                    "press %1 yourself.")
                         .arg(platform::platformChords(QStringLiteral("\u2318V"), m_services.os)),
                     captionStyle(), access, QStringLiteral("accessManual")),
           Row{Spacing{theme::kGap},
               m_grantPrimary = button(QStringLiteral("Allow Tesra to paste"), true, "grantPrimary"),
               m_grantGhost = button(QStringLiteral("Open Accessibility settings"), false, "grantGhost"),
               m_recheck = button(QStringLiteral("Re-check"), false, "recheck"), Stretch{}}}
        .attachTo(access);
    m_accessRow = named(new widgets::SettingsRow(access, true, this), "accessRow");
    return m_accessRow;
}

void GeneralPane::refresh() {
    const Preferences& prefs = m_sources.preferences.prefs();
    for (const auto& [row, read] : m_toggles)
        row->setValue(read());
    m_appearance->setSelected(int(prefs.appearance));
    m_popupSize->setSelected(int(prefs.popupSize));
    const QSet<QString>& failed = m_sources.preferences.settings().failedHotkeys();
    // A chord refused because another of Tesra's own shortcuts holds it names that one: the app shell registers
    // the rows in this order, and the first to take a chord keeps it.
    const auto registered = [&prefs](const HotkeyEntry& entry) { return !entry.stack || prefs.pasteStackOn; };
    for (int i = 0; i < m_hotkeys.size(); ++i) {
        const HotkeyEntry& entry = entries()[i];
        const HotkeyBinding binding = entry.read(m_sources.preferences);
        std::optional<QString> heldBy;
        // Stops at the first earlier entry that really has the chord. If history (0) and capture
        // (2) share one and only capture failed, capture's row gets the label of history. If
        // history failed as well, it holds nothing and is passed over, so heldBy stays empty
        // unless another earlier entry matches.
        for (int j = 0; j < i && !heldBy; ++j) {
            const HotkeyEntry& other = entries()[j];
            if (registered(other) && !failed.contains(other.id) && other.read(m_sources.preferences) == binding)
                heldBy = other.label;
        }
        m_hotkeys[i]->setBinding(binding, failed.contains(entry.id), heldBy);
        // A hidden row has still received its binding above, so it is up to date when the stack is
        // switched on and the next refresh() shows it.
        m_hotkeys[i]->setVisible(registered(entry));
    }

    switch (m_access) {
    case Access::pending:
        m_accessState->setText(QStringLiteral("Checking\u2026"));
        m_accessState->setStyle(monoStyle(10.5, &TesraColors::textSecondary));
        break;
    case Access::allowed:
        m_accessState->setText(QStringLiteral("Allowed"));
        m_accessState->setStyle(monoStyle(10.5, &TesraColors::accent));
        break;
    case Access::notAllowed:
        m_accessState->setText(QStringLiteral("Not allowed yet"));
        m_accessState->setStyle(monoStyle(10.5, &TesraColors::warning));
        break;
    }
    // A pending check counts as not allowed here, so outside Linux the button that asks for the
    // permission is already visible while the state reads "Checking".
    const bool allowed = m_access == Access::allowed;
    // Linux has no permission to ask for and no settings page to open: pasting works when the X server offers
    // XTest, and then there is nothing to say (onboarding skips this step too); without it only Re-check helps.
    const bool onLinux = m_services.os == platform::HostOs::Linux;
    m_accessSection->setVisible(!(onLinux && allowed));
    m_accessRow->setVisible(!(onLinux && allowed));
    // An empty function takes the tap away, so a second grant cannot start from these buttons
    // while one is running. Re-check is blocked in the same way, which keeps its answer from
    // crossing that of the grant.
    const std::function<void()> grant = m_granting ? std::function<void()>() : [this] { grantAccessibility(); };
    // At most one of the two grant buttons is visible: the accented one until the permission is
    // there, the plain one after that, and neither on Linux.
    m_grantPrimary->setVisible(!allowed && !onLinux);
    m_grantGhost->setVisible(allowed && !onLinux);
    m_grantPrimary->setOnTap(grant);
    m_grantGhost->setOnTap(grant);
    m_recheck->setOnTap(m_granting ? std::function<void()>() : [this] { checkAccessibility(); });
}

void GeneralPane::checkAccessibility() {
    platform::guarded(refreshAccessibility(), QStringLiteral("settings: accessibility check"));
}

void GeneralPane::grantAccessibility() { platform::guarded(grant(), QStringLiteral("settings: accessibility grant")); }

QCoro::Task<void> GeneralPane::refreshAccessibility() {
    // Without this service nothing is known about the permission, so the state shown stays as it
    // was.
    if (!m_services.accessibilityTrusted) co_return;
    const QPointer<GeneralPane> self(this);
    const bool trusted = co_await m_services.accessibilityTrusted(false);
    // The pane may have been destroyed during the await, and m_access and the widgets go with it,
    // so the answer is dropped in that case.
    if (!self) co_return;
    m_access = trusted ? Access::allowed : Access::notAllowed;
    refresh();
}

QCoro::Task<void> GeneralPane::grant() {
    const QPointer<GeneralPane> self(this);
    // Set before the refresh, so that refresh() takes the actions off the buttons before the first
    // await gives control back to the event loop.
    m_granting = true;
    refresh();
    // Stays false when there is no service to ask, so the settings page is opened if that call is
    // available, and the pane ends up at "Not allowed yet".
    bool trusted = false;
    if (m_services.accessibilityTrusted) trusted = co_await m_services.accessibilityTrusted(true);
    if (!trusted && m_services.openAccessibilitySettings) co_await m_services.openAccessibilitySettings();
    if (!self) co_return;
    // This answer dates from before the settings page was opened. A permission given on that page
    // shows only after another check, which Re-check starts.
    m_access = trusted ? Access::allowed : Access::notAllowed;
    m_granting = false;
    refresh();
}

QWidget* makeGeneralPane(const PaneContext& context) {
    auto* pane = new GeneralPane(context);
    // The constructor does not ask for the permission; the first check starts here, so a pane made
    // directly needs this call too. The result arrives later through refresh().
    pane->checkAccessibility();
    return pane;
}

} // namespace tesra::ui::settings
