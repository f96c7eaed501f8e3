/*
 * Builds the About page once in the constructor and then redraws it from a few state fields: an
 * action changes those fields and calls refresh, which sets labels, visibility and tap handlers.
 * Slow work runs in coroutines started through platform::guarded. Each of them holds a QPointer to
 * the pane and tests it after waiting, because the pane may be deleted in the meantime. The
 * version is read after construction and feeds both the update check and the diagnostics text. An
 * update found by runCheck is kept in m_update, which runInstall depends on.
 */
#include "ui/settings/about_pane.h"

#include "data/prefs/preference_settings.h"
#include "data/repo/local_storage.h"
#include "data/repo/preference_store.h"
#include "platform/log/error_guard.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/flow_layout.h"
#include "ui/settings/licenses_page.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_view.h"
#include "util/time/timer_source.h"
#include "widgets/layout_builder.h"
#include "widgets/tesra_mark.h"

#include <QHBoxLayout>

#include <chrono>

namespace tesra::ui::settings {

using namespace std::chrono_literals;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;
using namespace widgets::layout;

// m_inputs is a reference, so the inputs must outlive the pane: the tour button reads onClose from
// them when it is pressed, long after construction.
AboutPane::AboutPane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent), m_inputs(context.inputs) {
    setObjectName(QStringLiteral("aboutPane"));
    auto* title = paneTitle(QStringLiteral("About"), QStringLiteral("settings.about"), m_services.help, this);
    auto* icon = new widgets::TesraIcon(32, this);
    auto* name = textLabel(
        QStringLiteral("Tesra"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 18); }, this);
    auto* tagline = textLabel(
        QStringLiteral("Never lose anything you\u2019ve ever copied."),
        [](const TesraColors& c) { return TesraTheme::sans(12, c.textSecondary); }, this);

    const ValueRow version = valueRow(QStringLiteral("Version"), QStringLiteral("\u2014"), false, this);
    // Shows a dash until loadVersion has a version to put here.
    m_versionValue = named(version.value, "versionValue");
    auto* encryptionRow =
        valueRow(QStringLiteral("Encryption"), QStringLiteral("End-to-end \u00b7 XChaCha20-Poly1305"), false, this).row;
    auto* indexRow =
        valueRow(QStringLiteral("Local index"), QStringLiteral("SQLite + FTS5, on this device"), false, this).row;
    auto* platformRow = valueRow(QStringLiteral("Platform"),
                                 m_services.os == platform::HostOs::MacOs ? QStringLiteral("macOS desktop")
                                                                          : QStringLiteral("Linux desktop"),
                                 true, this)
                            .row;

    // Made without a tap handler; refresh supplies one whenever no check is running.
    m_check = named(settingsButton(QStringLiteral("Check for updates"), std::nullopt, {}, false, false, this),
                    "checkUpdates");
    auto* logs = named(settingsButton(
                           QStringLiteral("Open logs"), std::nullopt, [this] { openLogs(); }, false, false, this),
                       "openLogs");
    m_copy =
        named(settingsButton(
                  QStringLiteral("Copy diagnostics"), std::nullopt, [this] { copyDiagnostics(); }, false, false, this),
              "copyDiagnostics");
    auto* replay = named(settingsButton(
                             QStringLiteral("Replay the tour"), std::nullopt,
                             [this] {
                                 m_sources.preferences.settings().replayCoachMarks();
                                 // onClose is optional: without it the replay is still requested,
                                 // and the settings stay open.
                                 if (m_inputs.onClose) m_inputs.onClose();
                             },
                             false, false, this),
                         "replayTour");

    // Holds the message, both update buttons and the release notes, so hiding this one widget
    // while there is no message hides them all.
    m_messageBox = new QWidget(this);
    m_messageText = textLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(12, c.textSecondary); }, m_messageBox,
        QStringLiteral("updateMessage"));
    m_updateNow =
        named(settingsButton(QStringLiteral("Update now"), std::nullopt, {}, true, false, m_messageBox), "updateNow");
    m_downloadPage = named(settingsButton(
                               QStringLiteral("Open download page"), std::nullopt,
                               [this] { open(QString::fromLatin1(kSite) + QStringLiteral("/download/windows")); },
                               false, false, m_messageBox),
                           "downloadPage");
    m_notes = textLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary, 1.45); }, m_messageBox,
        QStringLiteral("releaseNotes"));
    m_notes->setMaximumWidth(440);
    Column{Margins{0, 12, 0, 0}, Spacing{6},
           Row{Spacing{10}, Cell{.widget = m_messageText, .stretch = 1}, m_updateNow, m_downloadPage}, m_notes}
        .attachTo(m_messageBox);

    auto* statement = textLabel(
        QStringLiteral("Your content is encrypted with a key only you hold. The operator "
                       "stores ciphertext and minimal metadata and cannot decrypt it."),
        [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary, 1.5); }, this);
    statement->setContentsMargins(0, 16, 0, 10);

    auto* linkBox = new QWidget(this);
    auto* links = new dialogs::FlowLayout(14, 6, linkBox);
    links->setContentsMargins(0, 0, 0, 0);
    const QString site = QString::fromLatin1(kSite);
    // The actions run after the constructor has returned, so they capture the local site string by
    // value.
    const QList<std::pair<QString, std::function<void()>>> entries = {
        {QStringLiteral("Help and FAQ"), [this] { widgets::openHelp(QStringLiteral("help.faq"), m_services.help); }},
        {QStringLiteral("Website"), [this, site] { open(site); }},
        {QStringLiteral("Contact support"), [this] { open(QString::fromLatin1(kSupport)); }},
        {QStringLiteral("Privacy policy"), [this, site] { open(site + QStringLiteral("/legal/privacy")); }},
        {QStringLiteral("Terms"), [this, site] { open(site + QStringLiteral("/legal/terms")); }},
        {QStringLiteral("Open-source licenses"), [this] { openLicenses(); }},
    };
    for (const auto& [label, action] : entries) {
        auto* link = new AccentLink(label, action, linkBox);
        // The object name is the label without spaces and hyphens: "Privacy policy" becomes
        // link_Privacypolicy. Rewording a label therefore renames its link for whoever looks it
        // up.
        link->setObjectName(QStringLiteral("link_") + QString(label).remove(u' ').remove(u'-'));
        links->addWidget(link);
    }

    // The names take the row's spare width, beside the icon.
    QHBoxLayout* identity = Row{Margins{0, 6, 0, 10}, Spacing{12}, icon, Column{Spacing{2}, name, tagline}}.release();
    identity->setStretch(1, 1);
    Column{Margins{28, 22, 28, 28},
           Spacing{0},
           title,
           identity,
           version.row,
           encryptionRow,
           indexRow,
           platformRow,
           Row{Margins{0, 10, 0, 0}, Spacing{8}, m_check, logs, m_copy, Stretch{}},
           Space{8},
           Cell{.widget = replay, .align = Qt::AlignLeft},
           m_messageBox,
           statement,
           linkBox,
           Stretch{}}
        .attachTo(this);
    // Must come last: refresh uses the widget pointers assigned above and fills in the texts and
    // handlers left empty there.
    refresh();
}

// Defined here, where timer_source.h is included, because the header only forward-declares
// TimerHandle and unique_ptr needs the complete type to delete it.
AboutPane::~AboutPane() = default;

// Copies the state fields into the widgets and changes none of those fields, so it can be called
// after any change, however small. Code that alters a field shown here has to call it for the
// change to appear.
void AboutPane::refresh() {
    m_versionValue->setText(m_version.isEmpty() ? QStringLiteral("\u2014") : m_version);
    m_check->setLabel(m_checking ? QStringLiteral("Checking\u2026") : QStringLiteral("Check for updates"));
    // An empty function takes the handler away while a check runs. checkUpdates has its own test
    // as well, since it can be called without the button.
    m_check->setOnTap(m_checking ? std::function<void()>() : [this] { checkUpdates(); });
    m_copy->setLabel(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy diagnostics"));
    m_copy->setIcon(m_copied ? std::optional<widgets::Glyph>(widgets::Glyphs::check) : std::nullopt);

    m_messageBox->setVisible(!m_message.isEmpty());
    m_messageText->setText(m_message);
    // An update takes precedence over a failure, and with neither the text is in the secondary
    // colour. The pointer to member names a colour without fixing its value, so the style reads it
    // from whichever palette it is given.
    QColor TesraColors::*tone = m_update        ? &TesraColors::accent
                                : m_checkFailed ? &TesraColors::warning
                                                : &TesraColors::textSecondary;
    m_messageText->setStyle([tone](const TesraColors& c) { return TesraTheme::sans(12, c.*tone); });
    m_updateNow->setVisible(m_update.has_value());
    m_updateNow->setOnTap(m_installing ? std::function<void()>() : [this] { installUpdate(); });
    // Offered only after a failed check; when an update is known, "Update now" takes its place.
    m_downloadPage->setVisible(!m_update && m_checkFailed);
    // Trimmed first, so notes made up only of blank space hide the label instead of leaving a gap.
    const QString notes = m_update ? m_update->notes.trimmed() : QString();
    m_notes->setText(notes);
    m_notes->setVisible(!notes.isEmpty());
}

void AboutPane::open(const QString& address) {
    if (m_services.openUrl) m_services.openUrl(QUrl(address));
}

QCoro::Task<void> AboutPane::loadVersion() {
    // With no reader the version stays empty: the row keeps its dash and the diagnostics show "?".
    if (!m_services.readVersion) co_return;
    // The QPointer turns null if the pane is deleted during the wait, so it has to be tested
    // before any member is touched again.
    const QPointer<AboutPane> self(this);
    std::optional<QString> version;
    try {
        version = co_await m_services.readVersion();
    } catch (const std::exception&) {
        co_return; // an unreadable version stays empty
    }
    if (!self || !version) co_return;
    m_version = *version;
    refresh();
}

void AboutPane::checkUpdates() {
    // A call made while a check is running is dropped, so two results never compete for the same
    // message.
    if (m_checking) return;
    platform::guarded(runCheck(), QStringLiteral("settings: update check"));
}

QCoro::Task<void> AboutPane::runCheck() {
    const QPointer<AboutPane> self(this);
    // The previous result is cleared before the wait. The empty message hides the whole box, so an
    // old "Update now" can't be pressed while its replacement is being looked up.
    m_checking = true;
    m_message.clear();
    m_update.reset();
    m_checkFailed = false;
    refresh();
    UpdateCheck result;
    // The service needs the current version as its argument, so with none known it is not called
    // at all.
    if (m_version.isEmpty()) {
        result.failure = QStringLiteral("Tesra couldn't read its own version number.");
    } else if (m_services.checkForUpdate) {
        result = co_await m_services.checkForUpdate(m_version);
    }
    // The result lives in the coroutine's own frame and survives the pane, but the fields below do
    // not.
    if (!self) co_return;
    m_checking = false;
    // Details are kept for the available outcome alone, because a filled m_update is what shows
    // the install button and its notes.
    m_update = result.outcome == UpdateCheck::Outcome::available ? result.info : std::nullopt;
    m_checkFailed = result.outcome == UpdateCheck::Outcome::failed;
    switch (result.outcome) {
    case UpdateCheck::Outcome::available:
        m_message = QStringLiteral("Update available: ") + (m_update ? m_update->version : QString());
        break;
    case UpdateCheck::Outcome::upToDate:
        m_message = QStringLiteral("You're on the latest version.");
        break;
    case UpdateCheck::Outcome::failed:
        // trimmed() removes the space left at the end when the service gives no reason, leaving
        // "Couldn't check for updates."
        m_message = (QStringLiteral("Couldn't check for updates. ") + result.failure).trimmed();
        break;
    }
    refresh();
}

void AboutPane::installUpdate() {
    // runInstall dereferences m_update without a test, so this check is its precondition. It also
    // stops a second install from starting beside the first.
    if (!m_update || m_installing) return;
    platform::guarded(runInstall(), QStringLiteral("settings: install update"));
}

QCoro::Task<void> AboutPane::runInstall() {
    const QPointer<AboutPane> self(this);
    // A copy, because a new check may be started during the install and would reset m_update,
    // while the download address is still needed if the install fails.
    const UpdateInfo info = *m_update;
    m_installing = true;
    refresh();
    // A missing installer counts as a failure from the start and takes the same way out as one
    // that throws.
    bool failed = !m_services.installUpdate;
    try {
        if (m_services.installUpdate) {
            // Named and typed: GCC 12 mishandles a lambda converted inside a co_await.
            const std::function<void(QString)> progress = [self](const QString& text) {
                // The installer may report progress after the pane has gone. The callback holds
                // the QPointer rather than this, so a late call finds null and does nothing.
                if (!self) return;
                self->m_message = text;
                self->refresh();
            };
            co_await m_services.installUpdate(info, progress);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // m_installing stays set on this path, so "Update now" gets no handler back while the process
    // is ending.
    if (!failed) co_return; // a successful install ends the process
    if (self) {
        // Gives the button its handler back, so the install can be tried again.
        m_installing = false;
        m_message = QStringLiteral("Could not update in place. Opening the download page.");
        refresh();
    }
    // An update found without a usable download address has nothing to open.
    if (m_services.openUrl && !info.diskImage.isEmpty()) m_services.openUrl(info.diskImage);
}

// The device name set in the preferences wins unless it is blank; then the computer's name is
// used, and "?" if that is unknown too.
QString AboutPane::diagnosticsText() const {
    const QString name =
        !m_sources.preferences.prefs().deviceName.trimmed().isEmpty()
            ? m_sources.preferences.prefs().deviceName.trimmed()
            : (m_services.computerName ? m_services.computerName().value_or(QStringLiteral("?")) : QStringLiteral("?"));
    return QStringList{QStringLiteral("Tesra ") + (m_version.isEmpty() ? QStringLiteral("?") : m_version),
                       m_services.osVersion ? m_services.osVersion().trimmed() : QString(),
                       QStringLiteral("device \"%1\"").arg(name)}
        .join(QStringLiteral(" \u00b7 "));
}

void AboutPane::copyDiagnostics() { platform::guarded(runCopy(), QStringLiteral("settings: copy diagnostics")); }

QCoro::Task<void> AboutPane::runCopy() {
    const QPointer<AboutPane> self(this);
    if (m_services.copyText) co_await m_services.copyText(diagnosticsText());
    if (!self) co_return;
    m_copied = true;
    refresh();
    // The first press's timer decides when "Copied" goes: a second press within 2 s leaves it running.
    if (m_copiedTimer && m_copiedTimer->isActive()) co_return;
    // The handle is kept so that the next press can ask whether the timer is still running. With
    // presses at 0 s and 1.5 s the label goes back at 2 s, half a second after the second press.
    m_copiedTimer = m_services.timers->singleShot(2s, [this] {
        m_copied = false;
        refresh();
    });
}

void AboutPane::openLogs() {
    if (m_services.reveal) m_services.reveal(m_sources.storage.pathOf(QStringLiteral("logs")));
}

void AboutPane::openLicenses() {
    // The page is created without a parent, and only when there is a pushPage to hand it to.
    if (m_services.pushPage) m_services.pushPage(new LicensesPage(m_version));
}

QWidget* makeAboutPane(const PaneContext& context) {
    auto* pane = new AboutPane(context);
    // The pane is returned without waiting for the read, so it may first appear with a dash, which
    // loadVersion's refresh then replaces.
    platform::guarded(pane->loadVersion(), QStringLiteral("settings: read the version"));
    return pane;
}

} // namespace tesra::ui::settings
