/*
 * Shows the connection state and offers what can be done with the account, with items held from
 * another account and with further devices. refresh() decides which rows and buttons are visible
 * from three facts: whether sync is on, whether the server is self-hosted and whether a merge
 * offer is open. Taps that wait for something start coroutines under platform::guarded(), and the
 * risky ones continue only if the confirm service said yes and the pane still exists. Connecting
 * to the cloud, disconnecting and switching accounts are handed to the callbacks in m_inputs,
 * while held items go through the account binding.
 */
#include "ui/settings/sync_pane.h"

#include "data/account/account_result.h"
#include "data/account/binding/account_binding.h"
#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/accounts/account_services.h"
#include "data/repo/local_storage.h"
#include "data/repo/preference_store.h"
#include "data/repo/tesra_repo.h"
#include "data/sync/sync_address.h"
#include "models/display_labels.h"
#include "platform/log/error_guard.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/settings/qr_code_view.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_format.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/settings_view.h"
#include "util/time/clock.h"
#include "widgets/layout_builder.h"
#include "widgets/rounded_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;
using namespace widgets::layout;

namespace {

// 3 × 86,400 seconds. syncSentence() drops the word "ago" from here on, so this must agree with
// the age at which relativeAge() changes to a date.
constexpr qint64 kDateAge = 259'200; // from three days on the age is a date

// The card of the self-hosted QR dialog.
class QrCard final : public QWidget {
public:
    // The link goes into the code, while the server address is printed below it for people to
    // read; the two may differ. The 360 width less 24 on each side leaves 312 for the 220 wide
    // code.
    QrCard(const QString& link, const QString& server, std::function<void()> onDone, QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("selfHostQr"));
        setFixedWidth(360);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(12);
        auto* title = textLabel(
            QStringLiteral("Add a device"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 17); },
            this);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(title);
        auto* text = textLabel(QStringLiteral("Scan this in the Tesra app on your other device (Add this device \u2192 "
                                              "Use your own server \u2192 Scan QR), then enter the same passphrase."),
                               captionStyle(), this);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(text);
        auto* qr = new QrCodeView(link, 220, this);
        qr->setObjectName(QStringLiteral("qrCode"));
        column->addWidget(qr, 0, Qt::AlignHCenter);
        auto* address = textLabel(server, monoStyle(11, &TesraColors::textSecondary), this);
        address->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(address);
        auto* done = settingsButton(QStringLiteral("Done"), std::nullopt, std::move(onDone), false, false, this);
        done->setObjectName(QStringLiteral("qrDone"));
        column->addWidget(done, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Looked up at each paint and not stored, so a repaint uses the colours of the theme in
        // force.
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 14, c.surfaceRaised, c.border);
    }
};

// A connect of its own, not a coroutine lambda: the lambda goes with the dialog holding it, which may close
// while the server is still asked; the call's parameters stay with the call.
QCoro::Task<std::optional<QString>> connectSelfHost(repo::AccountServices& accounts, QPointer<SyncPane> pane,
                                                    QString url, QString passphrase, std::optional<QString> secret) {
    // The secret is optional in the dialog but not in the call, so a missing one is passed as an
    // empty string. The accounts object is held by reference and must outlive the whole connect.
    const account::AccountResult<account::Done> done = co_await account::said(
        accounts.binding().connectSelfHost(std::move(url), std::move(passphrase), secret.value_or(QString())),
        QStringLiteral("self-hosted connect"));
    // The pane serves only to show the new state. If it has closed, the connect still completes
    // and its result is returned.
    if (done.ok() && pane) pane->refresh();
    co_return done.failure();
}

// The connect dialog's self-hosted connect: none on success, else the failure's text.
std::function<QCoro::Task<std::optional<QString>>(QString, QString, std::optional<QString>)>
selfHostConnect(repo::AccountServices& accounts, QPointer<SyncPane> pane) {
    // Copies the guarded pointer, so holding this function does not keep the pane alive. The
    // arguments are moved into the parameters of connectSelfHost(), where they outlast this
    // lambda.
    return [&accounts, pane](QString url, QString passphrase, std::optional<QString> secret) {
        return connectSelfHost(accounts, pane, std::move(url), std::move(passphrase), std::move(secret));
    };
}

} // namespace

// Both times are in seconds. A gap of 7,200 is below the three-day limit and gets "ago"; a gap of
// 300,000 is above it, so the age is a date and stands alone.
QString SyncPane::syncSentence(std::optional<qint64> lastSynced, qint64 now) {
    if (!lastSynced) return QStringLiteral("This device syncs to your vault. Captures replicate within ~8s.");
    const QString age = models::relativeAge(*lastSynced, now);
    // Compared as text, so this must match relativeAge() exactly; a different wording there would
    // fall through and gain a stray "ago".
    if (age == QLatin1String("just now")) return QStringLiteral("Last synced just now \u00b7 syncs automatically.");
    if (now - *lastSynced < kDateAge) return QStringLiteral("Last synced %1 ago \u00b7 syncs automatically.").arg(age);
    return QStringLiteral("Last synced %1 \u00b7 syncs automatically.").arg(age);
}

// Gives the short server name for the status caption. An https address with port 443 yields the
// bare host, one with port 8443 yields the host, a colon and 8443. A missing or malformed address,
// or one without a host, yields none, and refresh() then leaves the name out.
std::optional<QString> SyncPane::hostOf(const std::optional<QString>& syncUrl) {
    if (!syncUrl) return std::nullopt;
    // Strict mode rejects a malformed address, where Qt's tolerant default would try to repair it
    // and show a host nobody entered.
    const QUrl url(*syncUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // Any other scheme gets -1, the value QUrl::port() also uses for "no port given", so an
    // explicit port is then always shown.
    const int defaultPort = url.scheme() == QLatin1String("https")  ? 443
                            : url.scheme() == QLatin1String("http") ? 80
                                                                    : -1;
    // An IPv6 address keeps its brackets, as it is written in an address: without them its last group reads as
    // the port.
    QString host = url.host();
    if (host.contains(u':')) host = u'[' + host + u']';
    if (url.port() != -1 && url.port() != defaultPort) return host + u':' + QString::number(url.port());
    return host;
}

// One item has its own full sentences because verbs and pronouns change along with the noun. An
// open offer explains why the items vanished, otherwise the text says how they return. A count of
// 0 takes the plural form, but refresh() hides the row in that case.
QString SyncPane::heldText(int count, bool offerOpen) {
    if (count == 1)
        return offerOpen ? QStringLiteral("1 item on this device belongs to a different account, so it is tucked away "
                                          "and hidden from your history. Nothing has been uploaded here.")
                         : QStringLiteral("1 item from another account is tucked away on this device. It comes back on "
                                          "its own if you sign back into that account.");
    if (offerOpen)
        return QStringLiteral("%1 items on this device belong to a different account, so they are tucked away and "
                              "hidden from your history. Nothing has been uploaded here.")
            .arg(fmtCount(count));
    return QStringLiteral("%1 items from another account are tucked away on this device. They come back on their own "
                          "if you sign back into that account.")
        .arg(fmtCount(count));
}

// The row builders read m_inputs and m_services to decide which buttons get an action, so both are
// set before the body runs. Those decisions are made once, while visibility is left to refresh().
SyncPane::SyncPane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent), m_inputs(context.inputs) {
    setObjectName(QStringLiteral("syncPane"));
    const AccountScreens& screens = m_services.accountScreens;
    Column{Margins{28, 22, 28, 28},
           Spacing{0},
           paneTitle(QStringLiteral("Sync and account"), QStringLiteral("settings.sync"), m_services.help, this),
           statusRow(),
           heldRow(),
           deviceNameRow(),
           m_devicesRow =
               screenRow(QStringLiteral("Devices"), QStringLiteral("Add another device with a QR, or remove one."),
                         QStringLiteral("Manage"),
                         screens.devicesScreen ? std::function<void()>([this] {
                             // The screen is created at the tap, so each opening starts with a new
                             // page. It is not created at all when there is no way to show it.
                             if (m_services.pushPage) m_services.pushPage(m_services.accountScreens.devicesScreen());
                         })
                                               : std::function<void()>(),
                         QStringLiteral("devicesRow")),
           m_qrRow = screenRow(
               QStringLiteral("Add a device"), QStringLiteral("Show a QR to point another device at this server."),
               QStringLiteral("Show QR"), [this] { showSelfHostQr(); }, QStringLiteral("qrRow")),
           m_securityRow = screenRow(QStringLiteral("Security"),
                                     QStringLiteral("Change your vault passphrase or view your recovery kit."),
                                     QStringLiteral("Open"),
                                     screens.securityScreen ? std::function<void()>([this] {
                                         if (m_services.pushPage)
                                             m_services.pushPage(m_services.accountScreens.securityScreen());
                                     })
                                                            : std::function<void()>(),
                                     QStringLiteral("securityRow")),
           Stretch{}}
        .attachTo(this);
    // Only now are the row and button pointers set that refresh() uses.
    refresh();
}

// Creates the buttons for both states side by side: refresh() shows Connect when sync is off and
// the others when it is on. A button whose callback is absent gets an empty handler.
QWidget* SyncPane::statusRow() {
    PlainRow status = plainRow(QString(), QString(), false, this);
    m_title = named(status.label, "syncTitle");
    m_title->setStyle([](const TesraColors& c) { return TesraTheme::sans(13, c.text, std::nullopt, 500); });
    m_caption = named(status.caption, "syncCaption");
    // Captures the local row by reference, which is fine only because the helper is not used after
    // this function returns.
    const auto button = [&status](const QString& label, std::function<void()> onTap, bool accent, bool danger,
                                  const char* name) {
        return named(settingsButton(label, std::nullopt, std::move(onTap), accent, danger, status.row), name);
    };
    status.column->addSpacing(theme::kGapTight);
    // addLayout() takes ownership of the layout, so the temporary Row has to release it. "Sync
    // now" gets no handler here, since refresh() sets it according to m_syncing.
    status.column->addLayout(Row{
        Spacing{theme::kGap}, m_syncNow = button(QStringLiteral("Sync now"), {}, false, false, "syncNow"),
        m_switch = button(QStringLiteral("Switch account"),
                          m_inputs.onSwitchAccount ? std::function<void()>([this] { confirmSwitchAccount(); })
                                                   : std::function<void()>(),
                          false, false, "switchAccount"),
        m_disconnect = button(QStringLiteral("Disconnect"),
                              m_inputs.onDisconnect ? std::function<void()>([this] { confirmDisconnect(); })
                                                    : std::function<void()>(),
                              false, true, "disconnect"),
        m_connect = button(QStringLiteral("Connect\u2026"),
                           m_inputs.onConnectCloud || m_services.accountScreens.showConnectDialog
                               ? std::function<void()>([this] { openConnect(); })
                               : std::function<void()>(),
                           true, false, "connect"),
        Stretch{}}.release());
    return status.row;
}

// Two buttons share the label "Upload all" and the same action, one accented and one plain.
// refresh() shows the accented one while a merge offer is open and the plain one otherwise.
QWidget* SyncPane::heldRow() {
    PlainRow held = plainRow(QString(), QString(), false, this);
    m_heldRow = named(held.row, "heldRow");
    m_heldTitle = named(held.label, "heldTitle");
    m_heldText = named(held.caption, "heldText");
    const auto button = [&held](const QString& label, std::function<void()> onTap, bool accent, bool danger,
                                const char* name) {
        return named(settingsButton(label, std::nullopt, std::move(onTap), accent, danger, held.row), name);
    };
    held.column->addSpacing(theme::kGapTight);
    held.column->addLayout(Row{
        Spacing{theme::kGap},
        m_uploadPrimary = button(
            QStringLiteral("Upload all"), [this] { confirmMergeUpload(); }, true, false, "uploadAllPrimary"),
        m_uploadPlain = button(
            QStringLiteral("Upload all"), [this] { confirmMergeUpload(); }, false, false, "uploadAll"),
        m_keepTucked = button(
            QStringLiteral("Keep them tucked away"),
            [this] {
                // The offer is dismissed first, so that the refresh after it already reads the new
                // state and switches the title, text and buttons.
                m_sources.accounts.binding().dismissMergeOffer();
                refresh();
            },
            false, false, "keepTucked"),
        button(
            QStringLiteral("Delete from device"), [this] { confirmMergeDelete(); }, false, true, "deleteHeld"),
        Stretch{}}.release());
    return m_heldRow;
}

// The field is filled only here. refresh() leaves it alone, so a repository notification cannot
// overwrite a name that is being typed.
QWidget* SyncPane::deviceNameRow() {
    PlainRow device =
        plainRow(QStringLiteral("Device name"),
                 QStringLiteral("Labels what this machine captures. Defaults to the hostname."), false, this);
    m_device = named(new QLineEdit(m_sources.preferences.prefs().deviceName, device.row), "deviceName");
    m_device->setFixedWidth(160);
    // QLineEdit has no signal for losing focus alone, so eventFilter() watches for it; Return is
    // handled by the connection below.
    m_device->installEventFilter(this);
    connect(m_device, &QLineEdit::returnPressed, this, &SyncPane::saveDeviceName);
    device.right->addWidget(m_device);
    return device.row;
}

// The row takes the given object name and its button the same name with "Open" added: "devicesRow"
// and "devicesRowOpen".
QWidget* SyncPane::screenRow(const QString& label, const QString& caption, const QString& button,
                             std::function<void()> action, const QString& name) {
    PlainRow row = plainRow(label, caption, false, this);
    auto* open = settingsButton(button, std::nullopt, std::move(action), false, false, row.row);
    open->setObjectName(name + QStringLiteral("Open"));
    row.right->addWidget(open);
    row.row->setObjectName(name);
    return row.row;
}

bool SyncPane::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field by any means saves the name.
    if (watched == m_device && event->type() == QEvent::FocusOut) saveDeviceName();
    // Saving does not consume the event. The field still has to receive its focus-out, or it would
    // go on looking and acting as if focused.
    return SettingsPane::eventFilter(watched, event);
}

// One edit may arrive twice, on Return and again when the field loses focus, so whatever receives
// the name must accept a repeat. If the shell supplied a rename callback, storing the name is left
// to it and the preference is not written here.
void SyncPane::saveDeviceName() {
    if (m_inputs.onRenameDevice)
        m_inputs.onRenameDevice(m_device->text());
    else
        m_sources.preferences.settings().setDeviceName(m_device->text());
}

// Can be repeated at will: it sets every visibility and text anew and relies on nothing from an
// earlier call except m_syncing.
void SyncPane::refresh() {
    const bool bound = m_sources.repo.syncEnabled();
    // Never true while sync is off, which lets the QR row below test this alone. The binding is
    // not even asked in that case.
    const bool selfHosted = bound && m_sources.accounts.binding().selfHosted();
    m_title->setText(!bound       ? QStringLiteral("Not connected")
                     : selfHosted ? QStringLiteral("Connected to your own server, end-to-end encrypted")
                                  : QStringLiteral("Connected, end-to-end encrypted"));
    if (bound) {
        QStringList pieces;
        // A self-hosted connection is named by its host, a cloud one by its email. When neither is
        // known, the caption is just the sync sentence, without a leading separator.
        const std::optional<QString> account =
            selfHosted ? hostOf(m_sources.syncAddress.syncUrl()) : m_sources.accounts.binding().email();
        if (account) pieces << *account;
        const std::optional<QDateTime> last = m_sources.repo.lastSyncedAt();
        // The supplied clock has priority over the system time. Both count seconds, as
        // syncSentence() expects.
        pieces << syncSentence(last ? std::optional<qint64>(last->toSecsSinceEpoch()) : std::nullopt,
                               m_services.clock ? m_services.clock->nowSecs() : QDateTime::currentSecsSinceEpoch());
        m_caption->setText(pieces.join(QStringLiteral(" \u00b7 ")));
    } else {
        m_caption->setText(QStringLiteral("Link this device to your vault to sync across computers."));
    }
    m_syncNow->setVisible(bound);
    m_syncNow->setLabel(m_syncing ? QStringLiteral("Syncing\u2026") : QStringLiteral("Sync now"));
    // With an empty handler during a sync, a second tap cannot start another one.
    m_syncNow->setOnTap(m_syncing ? std::function<void()>() : [this] { syncNow(); });
    // Switching applies to cloud accounts only, and only if the shell can carry it out.
    m_switch->setVisible(bound && !selfHosted && m_inputs.onSwitchAccount);
    m_disconnect->setVisible(bound);
    m_connect->setVisible(!bound);

    const int heldCount = m_sources.storage.heldCount();
    // Separate from the held count: with 5 items held and no offer open, the row stays, titled
    // "Tucked-away items", with the plain upload button and without "Keep them tucked away".
    const bool offerOpen = m_sources.repo.mergeOfferCount() > 0;
    // Held items are mentioned only while connected, since both texts are about the difference
    // between accounts.
    m_heldRow->setVisible(bound && heldCount > 0);
    m_heldTitle->setText(offerOpen ? QStringLiteral("Items from before this sign-in")
                                   : QStringLiteral("Tucked-away items"));
    m_heldText->setText(heldText(heldCount, offerOpen));
    m_uploadPrimary->setVisible(offerOpen);
    m_uploadPlain->setVisible(!offerOpen);
    m_keepTucked->setVisible(offerOpen);

    m_devicesRow->setVisible(bound);
    m_qrRow->setVisible(selfHosted);
    m_securityRow->setVisible(bound);
}

void SyncPane::syncNow() { platform::guarded(syncTask(), QStringLiteral("settings: sync now")); }

// Keeps the button at "Syncing…" for as long as the repository call takes. m_syncing is set before
// refresh(), which turns it into the label and the missing handler.
QCoro::Task<void> SyncPane::syncTask() {
    const QPointer<SyncPane> self(this);
    m_syncing = true;
    refresh();
    try {
        co_await m_sources.repo.syncNow();
    } catch (...) {
        if (self) {
            m_syncing = false;
            refresh();
        }
        // Passed on even if the pane has gone, so that platform::guarded() in syncNow() still
        // receives it.
        throw;
    }
    if (!self) co_return;
    m_syncing = false;
    refresh();
}

// Without a connect dialog the tap goes straight to the shell's cloud callback, and onAfterConnect
// is not called from here.
void SyncPane::openConnect() {
    if (!m_services.accountScreens.showConnectDialog) {
        if (m_inputs.onConnectCloud) m_inputs.onConnectCloud();
        return;
    }
    platform::guarded(connectTask(), QStringLiteral("settings: connect"));
}

QCoro::Task<void> SyncPane::connectTask() {
    const QPointer<SyncPane> self(this);
    // The dialog receives both ways to connect: the shell's cloud callback and a function for a
    // self-hosted server. The latter returns the failure's text, or none on success.
    co_await m_services.accountScreens.showConnectDialog(m_inputs.onConnectCloud,
                                                         selfHostConnect(m_sources.accounts, self));
    // Runs once the dialog's task has ended, without looking at how it ended; an exception skips
    // it. The pane is checked first because the callback is stored in its m_inputs.
    if (self && m_inputs.onAfterConnect) co_await m_inputs.onAfterConnect();
}

void SyncPane::confirmDisconnect() { platform::guarded(disconnectTask(), QStringLiteral("settings: disconnect")); }

// The shell does the disconnecting; this only asks. A no, or the lack of a confirm service, leaves
// the connection as it is.
QCoro::Task<void> SyncPane::disconnectTask() {
    ConfirmRequest request;
    request.title = QStringLiteral("Disconnect this computer?");
    request.body = QStringLiteral("Sync stops and the vault key is removed from this computer. To reconnect you will "
                                  "need your vault passphrase or your recovery kit. Your local history stays on this "
                                  "computer.");
    request.confirmLabel = QStringLiteral("Disconnect");
    request.danger = true;
    // Has to be taken before the await: a pointer made afterwards from a destroyed pane could not
    // tell that it had gone.
    const QPointer<SyncPane> self(this);
    bool confirmed = false;
    if (m_services.confirm) confirmed = co_await m_services.confirm(std::move(request));
    if (self && confirmed && m_inputs.onDisconnect) m_inputs.onDisconnect();
}

void SyncPane::confirmSwitchAccount() { platform::guarded(switchTask(), QStringLiteral("settings: switch account")); }

// Same order as disconnectTask(), but the shell's switch callback takes over on a yes, and the
// request is not marked as dangerous.
QCoro::Task<void> SyncPane::switchTask() {
    ConfirmRequest request;
    request.title = QStringLiteral("Switch account?");
    request.body = QStringLiteral("Sync stops and the vault key is removed from this computer, then you sign in to "
                                  "another account. To reconnect this one you will need its vault passphrase or "
                                  "recovery kit. Your local history stays on this computer.");
    request.confirmLabel = QStringLiteral("Switch account");
    const QPointer<SyncPane> self(this);
    bool confirmed = false;
    if (m_services.confirm) confirmed = co_await m_services.confirm(std::move(request));
    if (self && confirmed && m_inputs.onSwitchAccount) m_inputs.onSwitchAccount();
}

void SyncPane::confirmMergeUpload() { platform::guarded(uploadTask(), QStringLiteral("settings: upload held items")); }

// Moves held items into the account now connected, which is why the question names it. If no email
// is known, the text says "this account".
QCoro::Task<void> SyncPane::uploadTask() {
    const QPointer<SyncPane> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Upload %1 items?").arg(fmtCount(m_sources.storage.heldCount()));
    request.body = QStringLiteral("The tucked-away items come back into your history and upload to %1, counting "
                                  "against its storage. If they belong to someone else's account, leave them tucked "
                                  "away instead.")
                       .arg(m_sources.accounts.binding().email().value_or(QStringLiteral("this account")));
    request.confirmLabel = QStringLiteral("Upload");
    bool confirmed = false;
    if (m_services.confirm) confirmed = co_await m_services.confirm(std::move(request));
    if (!confirmed || !self) co_return;
    // A second wait, during which the pane may close as well. The earlier check does not cover
    // that, so the refresh below needs its own.
    co_await m_sources.accounts.binding().acceptMergeOffer();
    if (self) refresh();
}

void SyncPane::confirmMergeDelete() { platform::guarded(deleteTask(), QStringLiteral("settings: delete held items")); }

// Erases the held items on this device after a yes. The binding's call is not awaited, so the pane
// check just before it still holds for the refresh.
QCoro::Task<void> SyncPane::deleteTask() {
    const QPointer<SyncPane> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Delete %1 items from this device?").arg(fmtCount(m_sources.storage.heldCount()));
    request.body = QStringLiteral("These items are erased from this computer. They are not touched on the account they "
                                  "came from, so any device still signed into that account keeps its copy. This can't "
                                  "be undone here.");
    request.confirmLabel = QStringLiteral("Delete");
    request.danger = true;
    bool confirmed = false;
    if (m_services.confirm) confirmed = co_await m_services.confirm(std::move(request));
    if (!confirmed || !self) co_return;
    m_sources.accounts.binding().deleteMergeOffer();
    // Reads the counts again, and the row disappears once nothing is held.
    refresh();
}

// Needs a server address and a way to show dialogs, and does nothing if either is missing. The
// code holds the link made by selfHostLink, or the bare address when that service is absent; the
// printed line is the address in both cases.
void SyncPane::showSelfHostQr() {
    const std::optional<QString> url = m_sources.syncAddress.syncUrl();
    if (!url || !m_services.showDialog) return;
    const QString link = m_services.selfHostLink ? m_services.selfHostLink(*url) : *url;
    auto* card = new QrCard(link, *url, {});
    // The handler needs the card's own pointer to close it, which exists only after construction,
    // so the card is made with an empty handler and gets the real one here. findChild() goes by
    // object name, so the name must stay the one QrCard sets.
    card->findChild<widgets::GhostButton*>(QStringLiteral("qrDone"))->setOnTap([this, card] {
        if (m_services.closeDialog) m_services.closeDialog(card);
    });
    m_services.showDialog(card);
}

// Has no parent yet; the caller takes on its ownership.
QWidget* makeSyncPane(const PaneContext& context) { return new SyncPane(context); }

} // namespace tesra::ui::settings
