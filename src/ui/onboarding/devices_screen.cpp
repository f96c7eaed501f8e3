/*
 * Shows the account's devices as rows built from a cached list. Opening the screen draws a loading
 * mark, then starts two independent coroutines, one reading the application version and one making
 * the client, registering this device and fetching the list. They store their result in members
 * and call rebuild(), which discards the page and draws it again from that state. Rename, remove
 * and add end in another load(), so the rows show what the server returned and not a local edit.
 * After a wait, the coroutines check that the widget still exists and is open before they touch
 * its members.
 */
#include "ui/onboarding/devices_screen.h"

#include "data/account/devices/device_id_source.h"
#include "models/display_labels.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/onboarding/text_prompt_dialog.h"
#include "util/time/clock.h"
#include "widgets/drill_shell.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tesra::ui {

using account::DeviceEntry;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::TextLabel;

namespace {

// A coroutine of its own, not a coroutine lambda: a lambda's captures live in the lambda, which goes with the
// screen holding it, while the call may still wait for the keychain. Parameters live in the call itself.
QCoro::Task<std::unique_ptr<account::DeviceDirectory>> makeDirectory(sync::ApiClient& api, QString serverBase,
                                                                     account::TokenSource tokens,
                                                                     account::DeviceIdSource& ids,
                                                                     std::optional<QString> appVersion) {
    // The id is a constructor argument of the client, so the client cannot be built before this
    // wait ends. When no id comes back, an empty string is passed instead.
    const std::optional<QString> id = co_await ids.deviceId();
    co_return std::make_unique<account::DeviceDirectory>(api, std::move(serverBase), std::move(tokens),
                                                         id.value_or(QString()), std::move(appVersion));
}

} // namespace

DirectoryMaker directoryOn(sync::ApiClient& api, QString serverBase, account::TokenSource tokens,
                           account::DeviceIdSource& ids, std::optional<QString> appVersion) {
    // The strings and the token source are copied into the closure and copied again on each call,
    // so the maker can be called more than once. `api` and `ids` are held by reference.
    return [&api, serverBase, tokens, &ids, appVersion] {
        return makeDirectory(api, serverBase, tokens, ids, appVersion);
    };
}

// Joins the parts that are known and skips the rest, so an entry without platform, time or version
// leaves no stray separators.
QString DevicesScreen::deviceMeta(const DeviceEntry& entry, const std::optional<QString>& appVersion, qint64 nowSecs) {
    QStringList parts;
    if (entry.thisDevice) parts << QStringLiteral("This device");
    if (!entry.platform.isEmpty()) parts << entry.platform;
    // With nowSecs 1000, a device last seen at 911 is 89 seconds old and reads "seen just now"; at
    // 910 the age is 90, which is no longer below the limit, and relativeAge words it. A time
    // ahead of this clock gives a negative age and also counts as just now.
    if (entry.lastSeenAt) {
        parts << (nowSecs - *entry.lastSeenAt < kJustNowSecs
                      ? QStringLiteral("seen just now")
                      : QStringLiteral("seen ") + models::relativeAge(*entry.lastSeenAt, nowSecs));
    }
    // This device runs this application, whatever the server last heard from it.
    const QString version = entry.thisDevice && appVersion ? *appVersion : entry.appVersion.value_or(QString());
    // Until this application's version has been read, this device falls back to the version the
    // server reported, and the part is left out if that is empty or unset.
    if (!version.isEmpty()) parts << QStringLiteral("v") + version;
    return parts.join(QStringLiteral(" \u00b7 "));
}

// An unknown version on either side means not outdated, so no badge appears until readVersion()
// has delivered. A true result also guarantees that both optionals hold a value; rebuild() relies
// on that when it dereferences them.
bool DevicesScreen::outdated(const DeviceEntry& entry, const std::optional<QString>& appVersion) {
    return !entry.thisDevice && appVersion && entry.appVersion &&
           account::compareVersions(*entry.appVersion, *appVersion) < 0;
}

namespace {

// The comparison is exact and case-sensitive: "macos" gets the computer glyph, while "macOS" or an
// empty platform gets the generic one.
widgets::Glyph iconFor(const QString& platform) {
    if (platform == u"android" || platform == u"ios") return AccountGlyphs::phone;
    if (platform == u"windows" || platform == u"macos" || platform == u"linux") return AccountGlyphs::computer;
    return AccountGlyphs::otherDevice;
}

// The small monospaced "outdated" pill.
QWidget* outdatedBadge(const QString& tooltip) {
    // Made without a parent; the DrillRow that receives the badge adopts it.
    auto* pill = new TintBox(theme::token(&TesraColors::warningBg), std::nullopt, 6);
    pill->setObjectName(QStringLiteral("deviceOutdated"));
    pill->setToolTip(tooltip);
    auto* layout = new QVBoxLayout(pill);
    layout->setContentsMargins(6, 1, 6, 1);
    layout->addWidget(new TextLabel(
        QStringLiteral("outdated"), [](const TesraColors& c) { return TesraTheme::mono(10, c.warning); }, pill));
    return pill;
}

} // namespace

DevicesScreen::DevicesScreen(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("devicesScreen"));
    m_body = new QWidget;
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    QList<QWidget*> actions;
    if (m_options.masterKey) {
        auto* add = new GhostButton(
            {.icon = AccountGlyphs::add, .label = QStringLiteral("Add a device"), .size = 28, .onTap = [this] {
                 openAddDevice();
             }});
        add->setObjectName(QStringLiteral("devicesAdd"));
        actions << add;
    }
    auto* shell =
        new widgets::DrillShell({.title = QStringLiteral("Your devices"), .actions = actions, .body = m_body});
    // Leaving goes through close(), so requests still in flight see the screen as closed.
    connect(shell, &widgets::DrillShell::backRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    // No list and no error exist yet, so this draws the loading mark. It needs m_rows, which is
    // why it comes after the layout is made.
    rebuild();
    // Neither task is awaited. Each runs up to its first wait and reports later through rebuild(),
    // so the version and the list may arrive in either order.
    readVersion();
    load();
}

DevicesScreen::~DevicesScreen() = default;

void DevicesScreen::close() {
    // The flag drops before the callback runs, so a second call, even one made from inside
    // onClose, returns here and onClose runs at most once.
    if (!m_open) return;
    m_open = false;
    if (m_options.onClose) m_options.onClose();
}

// Without a version source, or when reading fails, m_appVersion stays unset: the list still works,
// but no row is marked outdated.
QCoro::Task<void> DevicesScreen::readVersion() {
    if (!m_options.appVersion) co_return;
    QPointer<DevicesScreen> self(this);
    try {
        const std::optional<QString> version = co_await m_options.appVersion();
        // The pointer is null if the widget was deleted during the wait; m_open is false if it was
        // closed but still exists. Both must be tested, the pointer first, since m_open is itself
        // a member.
        if (!self || !m_open) co_return;
        m_appVersion = version;
        // Badges and the version text depend on m_appVersion, so rows already drawn have to be
        // made again.
        rebuild();
    } catch (const std::exception&) {
    }
}

// Runs on opening and again after a rename, a removal or the end of the add-device screen. The
// client is made once and kept for later loads.
QCoro::Task<void> DevicesScreen::load() {
    QPointer<DevicesScreen> self(this);
    try {
        if (!m_directory) {
            auto made = co_await m_options.directory();
            if (!self || !m_open) co_return;
            // Two loads can wait for a client at the same time. The first to finish stores its
            // client, and the other drops its own and uses the stored one.
            if (!m_directory) m_directory = std::move(made);
        }
        // This local share keeps the client alive through the waits below, even if the screen and
        // its m_directory are destroyed meanwhile.
        const std::shared_ptr<account::DeviceDirectory> directory = m_directory;
        // m_devices is set by the first successful list, so later loads skip registration. If the
        // first load failed before that, the next one registers again.
        if (!m_devices) {
            try {
                co_await directory->registerDevice(m_options.hostName);
            } catch (const std::exception&) {
                // Registration is best effort: the list is asked for all the same.
            }
            if (!self || !m_open) co_return;
        }
        QList<DeviceEntry> devices = co_await directory->list();
        if (!self || !m_open) co_return;
        m_devices = std::move(devices);
    } catch (...) {
        if (!self || !m_open) co_return;
        // Stays on the page until it is opened again, also after a later load succeeds.
        m_loadError = failureText(std::current_exception());
    }
    // Reached after success and after failure alike; rebuild() picks the page from the members set
    // above.
    rebuild();
}

// The entry is taken by value because the rebuild below replaces the row whose closure supplied
// it, and its id and label are still needed after the waits.
QCoro::Task<void> DevicesScreen::rename(DeviceEntry entry) {
    // An error from an earlier action disappears before the dialog opens.
    m_actionError.reset();
    rebuild();
    QPointer<DevicesScreen> self(this);
    // Named first: GCC 12 destroys temporaries of a co_await expression twice.
    QString title = QStringLiteral("Rename device");
    QString hint = QStringLiteral("Device name");
    QString save = QStringLiteral("Save");
    const std::optional<QString> name =
        co_await askText(*m_options.navigator, std::move(title), entry.label, std::move(hint), std::move(save));
    // No answer, an empty name and an unchanged name all end here without a request or a reload.
    if (!self || !m_open || !name || name->isEmpty() || *name == entry.label) co_return;
    const std::shared_ptr<account::DeviceDirectory> directory = m_directory;
    try {
        co_await directory->rename(entry.deviceId, *name);
        // The local name is changed after the server has accepted the new one, and only for this
        // device. An exception from this step also lands in the handler below and shows the same
        // message.
        if (self && m_open && entry.thisDevice && m_options.setDeviceName) co_await m_options.setDeviceName(*name);
    } catch (const std::exception&) {
        // Nothing is redrawn here; the load() below ends in a rebuild, which shows the message
        // above the rows.
        if (self && m_open) m_actionError = QStringLiteral("Could not rename the device.");
    }
    if (!self || !m_open) co_return;
    co_await load();
}

// Asks for confirmation before the request. The button that leads here exists only on rows of
// other devices.
QCoro::Task<void> DevicesScreen::remove(DeviceEntry entry) {
    m_actionError.reset();
    rebuild();
    QPointer<DevicesScreen> self(this);
    widgets::ConfirmDialog::Options confirm{
        .title = QStringLiteral("Remove device?"),
        .body = QStringLiteral("Remove \"%1\"? It will lose access to your vault on its next sync.").arg(entry.label),
        .confirmLabel = QStringLiteral("Remove")};
    const bool yes = co_await ask(*m_options.navigator, std::move(confirm));
    if (!yes || !self || !m_open) co_return;
    // A transport failure ends the removal without a reload; the row stays until the next one.
    const std::shared_ptr<account::DeviceDirectory> directory = m_directory;
    co_await directory->remove(entry.deviceId);
    if (!self || !m_open) co_return;
    // The list is fetched again instead of dropping the entry locally, so the page shows the state
    // the server now reports.
    co_await load();
}

void DevicesScreen::openAddDevice() {
    if (!m_options.addDevice) return;
    QPointer<DevicesScreen> self(this);
    // The callback may run long after this call, so it holds a guarded pointer instead of `this`
    // and does nothing once the screen is gone or closed. The reload brings in a device that was
    // just added.
    m_options.addDevice([self] {
        if (self && self->m_open) self->load();
    });
}

// Draws one of three pages, tested in this order: the load error, the loading mark, the list. An
// error hides a list that was fetched before it.
void DevicesScreen::rebuild() {
    // takeAt() hands the item over to the caller, hence the delete below, and returns null once
    // the layout is empty. Spacers and stretches have no widget, so only their item is deleted.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Out of the tree at once, so nothing finds the old page; deleted once the event that got here ends.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (m_loadError) {
        auto* error = new TextLabel(
            *m_loadError, [](const TesraColors& c) { return TesraTheme::sans(13, c.textMuted, 1.4); }, m_body);
        error->setObjectName(QStringLiteral("devicesLoadError"));
        m_rows->addWidget(error);
        // The stretch takes the spare height and keeps the content at the top.
        m_rows->addStretch(1);
        return;
    }
    if (!m_devices) {
        auto* spinner = new TextLabel(
            QStringLiteral("\u2026"), [](const TesraColors& c) { return TesraTheme::sans(18, c.textMuted); }, m_body);
        spinner->setObjectName(QStringLiteral("devicesLoading"));
        spinner->setAlignment(Qt::AlignCenter);
        m_rows->addWidget(spinner);
        m_rows->addStretch(1);
        return;
    }
    if (m_actionError) {
        auto* error = new TextLabel(
            *m_actionError, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.dangerText); }, m_body);
        error->setObjectName(QStringLiteral("devicesActionError"));
        m_rows->addWidget(error);
        m_rows->addSpacing(8);
    }
    // Read once, so the ages of all rows are measured from the same moment.
    const qint64 now = m_options.clock->nowSecs();
    for (int i = 0; i < m_devices->size(); ++i) {
        // A copy, because the closures below keep the entry and load() may replace m_devices while
        // the row is still on screen.
        const DeviceEntry entry = m_devices->at(i);
        QPointer<DevicesScreen> self(this);
        auto* renameButton = new widgets::GhostIconButton({.icon = AccountGlyphs::rename,
                                                           .onTap = [this, entry] { rename(entry); },
                                                           .tooltip = QStringLiteral("Rename")});
        renameButton->setObjectName(QStringLiteral("deviceRename"));
        QList<QWidget*> trailing{renameButton};
        // This device gets no Remove button, so its row carries Rename alone.
        if (!entry.thisDevice) {
            auto* removeButton = new widgets::GhostIconButton({.icon = AccountGlyphs::remove,
                                                               .onTap = [this, entry] { remove(entry); },
                                                               .tooltip = QStringLiteral("Remove")});
            removeButton->setObjectName(QStringLiteral("deviceRemove"));
            trailing << removeButton;
        }
        QWidget* badge = nullptr;
        if (outdated(entry, m_appVersion)) {
            // An entry on 1.3.0 seen from 1.4.0 reads "Running v1.3.0. This device runs v1.4.0.",
            // followed by the download page.
            badge = outdatedBadge(QStringLiteral("Running v%1. This device runs v%2. Update it from %3.")
                                      .arg(*entry.appVersion, *m_appVersion, m_options.downloadPage));
        }
        // The row takes over the badge and the buttons, which were made without a parent. A tap on
        // the row itself does the same as its Rename button.
        auto* row = new DrillRow({.icon = iconFor(entry.platform),
                                  .onTap = [this, entry] { rename(entry); },
                                  .subtitle = deviceMeta(entry, m_appVersion, now),
                                  .title = entry.label,
                                  .badge = badge,
                                  .last = i == m_devices->size() - 1,
                                  .subtitleMono = true,
                                  .trailing = trailing},
                                 m_body);
        row->setObjectName(QStringLiteral("device:") + entry.deviceId);
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

} // namespace tesra::ui
