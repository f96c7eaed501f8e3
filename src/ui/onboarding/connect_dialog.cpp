#include "ui/onboarding/connect_dialog.h"

#include "data/sync/api/api_client.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/dialog_footer.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

namespace {

TextLabel* title(const QString& text, QWidget* parent) {
    return new TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::headline(c.text, 18); }, parent);
}

TextLabel* muted(const QString& text, qreal size, QWidget* parent) {
    return new TextLabel(
        text, [size](const TesraColors& c) { return TesraTheme::sans(size, c.textMuted, 1.4); }, parent);
}

TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::label(c.textSecondary); }, parent);
}

// Smart dashes and quotes would change what was typed into what the server compares.
void plainInput(QLineEdit* field) {
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

} // namespace

std::optional<QString> ConnectDialog::normalizedUrl(const QString& typed) {
    QString url = typed.trimmed();
    if (url.isEmpty()) return std::nullopt;
    if (!url.contains(QStringLiteral("://"))) url.prepend(QStringLiteral("http://"));
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    url.remove(trailingSlashes);
    return url;
}

ConnectDialog::ConnectDialog(Options o, QWidget* parent) : ModalFrame(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("connectDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);

    // The chooser.
    m_chooser = new QWidget(this);
    auto* chooser = new QVBoxLayout(m_chooser);
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->setSpacing(6);
    chooser->addWidget(title(QStringLiteral("Connect to your vault"), m_chooser));
    chooser->addWidget(muted(QStringLiteral("Where should this device sync?"), 13, m_chooser));
    chooser->addSpacing(12);
    m_cloudCard = new ChoiceCard(
        AccountGlyphs::cloud, QStringLiteral("Tesra Cloud"), QStringLiteral("We host it. Nothing to set up."),
        [this] { choose(true); }, m_chooser);
    m_cloudCard->setObjectName(QStringLiteral("connectCloud"));
    m_serverCard = new ChoiceCard(
        AccountGlyphs::server, QStringLiteral("Your own server"), QStringLiteral("Self-hosted. We can't see it."),
        [this] { choose(false); }, m_chooser);
    m_serverCard->setObjectName(QStringLiteral("connectServer"));
    chooser->addWidget(m_cloudCard);
    chooser->addSpacing(4);
    chooser->addWidget(m_serverCard);
    chooser->addSpacing(16);
    auto* chooserButtons = new QHBoxLayout;
    widgets::addDialogButtons(chooserButtons, m_chooser,
                              {.cancelName = QStringLiteral("connectCancel"),
                               .onCancel = [this] { close(); },
                               .actionName = QStringLiteral("connectNext"),
                               .actionLabel = QStringLiteral("Next"),
                               .onAction = [this] { next(); },
                               .actionStyle = GhostStyle::filled,
                               .size = 34});
    chooser->addLayout(chooserButtons);
    column->addWidget(m_chooser);

    // The self-hosted server form.
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    form->addWidget(title(QStringLiteral("Your own server"), m_form));
    form->addWidget(muted(QStringLiteral("End-to-end encrypted. Your server only ever sees ciphertext."), 13, m_form));
    form->addSpacing(12);
    form->addWidget(fieldLabel(QStringLiteral("Server address"), m_form));
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    m_address = accountField(QStringLiteral("http://192.168.1.20:8787"), false, true, m_form);
    m_address->setObjectName(QStringLiteral("connectAddress"));
    plainInput(m_address);
    addressRow->addWidget(m_address, 1);
    m_testButton = new GhostButton({.label = QStringLiteral("Test"), .size = 34}, m_form);
    m_testButton->setObjectName(QStringLiteral("connectTest"));
    addressRow->addWidget(m_testButton);
    form->addLayout(addressRow);
    auto* healthRow = new QHBoxLayout;
    healthRow->setSpacing(6);
    m_healthDot = new widgets::GlyphView(0, 8, theme::token(&TesraColors::textMuted), m_form);
    m_healthDot->setIconPainter([](QPainter& p, const QRectF& box, const QColor& color) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box.center(), 3.5, 3.5);
        return true;
    });
    healthRow->addWidget(m_healthDot);
    m_healthLine = new MessageLine(12, theme::token(&TesraColors::textMuted), m_form);
    m_healthLine->setObjectName(QStringLiteral("connectHealth"));
    healthRow->addWidget(m_healthLine, 1);
    form->addLayout(healthRow);
    form->addSpacing(8);

    form->addWidget(fieldLabel(QStringLiteral("Passphrase"), m_form));
    m_passphrase = accountField(QString(), true, false, m_form);
    m_passphrase->setObjectName(QStringLiteral("connectPassphrase"));
    auto* passphraseRow = new QHBoxLayout;
    passphraseRow->setSpacing(8);
    passphraseRow->addWidget(
        new widgets::GlyphView(AccountGlyphs::lock, 14, theme::token(&TesraColors::textMuted), m_form));
    passphraseRow->addWidget(m_passphrase, 1);
    form->addLayout(passphraseRow);
    form->addWidget(muted(QStringLiteral("Same passphrase on every device."), 11.5, m_form));
    form->addSpacing(6);

    m_advancedButton = new GhostButton({.icon = AccountGlyphs::chevronRight,
                                        .label = QStringLiteral("Advanced"),
                                        .size = 28,
                                        .onTap = [this] { toggleAdvanced(); }},
                                       m_form);
    m_advancedButton->setObjectName(QStringLiteral("connectAdvanced"));
    form->addWidget(m_advancedButton, 0, Qt::AlignLeft);
    m_secretSection = new QWidget(m_form);
    auto* secret = new QVBoxLayout(m_secretSection);
    secret->setContentsMargins(0, 0, 0, 0);
    secret->setSpacing(6);
    secret->addWidget(fieldLabel(QStringLiteral("Enrollment secret"), m_secretSection));
    m_secret = accountField(QString(), true, true, m_secretSection);
    m_secret->setObjectName(QStringLiteral("connectSecret"));
    secret->addWidget(m_secret);
    secret->addWidget(muted(QStringLiteral("Only if your server sets TESRA_ENROLL_SECRET."), 11.5, m_secretSection));
    form->addWidget(m_secretSection);

    m_errorRow = new QWidget(m_form);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 6, 0, 0);
    errorRow->setSpacing(6);
    errorRow->addWidget(
        new widgets::GlyphView(AccountGlyphs::alert, 14, theme::token(&TesraColors::dangerText), m_errorRow), 0,
        Qt::AlignTop);
    m_errorLine = new MessageLine(12.5, theme::token(&TesraColors::dangerText), m_errorRow);
    m_errorLine->setObjectName(QStringLiteral("connectError"));
    errorRow->addWidget(m_errorLine, 1);
    form->addWidget(m_errorRow);
    form->addSpacing(14);

    auto* formButtons = new QHBoxLayout;
    m_backButton = new GhostButton({.label = QStringLiteral("Back"), .size = 34}, m_form);
    m_backButton->setObjectName(QStringLiteral("connectBack"));
    formButtons->addWidget(m_backButton);
    formButtons->addStretch(1);
    m_connectButton = new ActionButton(
        QStringLiteral("Connect"), GhostStyle::filled, 34, [this] { connectToServer(); }, m_form);
    m_connectButton->setObjectName(QStringLiteral("connectConnect"));
    m_connectButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    formButtons->addWidget(m_connectButton);
    form->addLayout(formButtons);
    column->addWidget(m_form);
    refresh();
}

void ConnectDialog::close() {
    if (!m_open) return;
    m_open = false;
    if (m_options.onClose) m_options.onClose();
}

void ConnectDialog::choose(bool cloud) {
    m_cloud = cloud;
    refresh();
}

void ConnectDialog::next() {
    if (m_cloud) {
        // The dialog is gone before the hosted sign-in starts.
        auto onCloud = m_options.onCloud;
        close();
        if (onCloud) onCloud();
        return;
    }
    m_step = 1;
    m_error.reset();
    refresh();
}

void ConnectDialog::back() {
    m_step = 0;
    refresh();
}

void ConnectDialog::toggleAdvanced() {
    m_advanced = !m_advanced;
    refresh();
}

QCoro::Task<void> ConnectDialog::test() {
    const std::optional<QString> url = normalizedUrl(m_address->text());
    if (!url) {
        m_health = Health::bad;
        refresh();
        co_return;
    }
    m_health = Health::checking;
    refresh();
    QPointer<ConnectDialog> self(this);
    bool reachable = false;
    try {
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        sync::ApiRequest request{
            .method = "GET", .url = sync::joinUrl(*url, QStringLiteral("/health")), .deadline = kHealthWait};
        const sync::ApiResponse answer = co_await m_options.api->send(std::move(request));
        reachable = answer.status == 200;
    } catch (const std::exception&) {
        reachable = false;
    }
    if (!self || !m_open) co_return;
    m_health = reachable ? Health::ok : Health::bad;
    refresh();
}

QCoro::Task<void> ConnectDialog::connectToServer() {
    const std::optional<QString> url = normalizedUrl(m_address->text());
    if (!url) {
        m_error = QStringLiteral("Enter your server address.");
        refresh();
        co_return;
    }
    const QString passphrase = m_passphrase->text();
    if (passphrase.isEmpty()) {
        m_error = QStringLiteral("Enter your passphrase.");
        refresh();
        co_return;
    }
    m_connecting = true;
    m_error.reset();
    refresh();
    const QString secret = m_secret->text().trimmed();
    // A secret typed under "Advanced" and hidden again stays here.
    const std::optional<QString> sent = m_advanced && !secret.isEmpty() ? std::optional(secret) : std::nullopt;
    QPointer<ConnectDialog> self(this);
    const std::optional<QString> failure = co_await m_options.onSelfHost(*url, passphrase, sent);
    if (!self || !m_open) co_return;
    if (!failure) {
        close();
        co_return;
    }
    m_connecting = false;
    m_error = withoutFirst(*failure, u"Bad state: ");
    refresh();
}

void ConnectDialog::refresh() {
    m_chooser->setVisible(m_step == 0);
    m_form->setVisible(m_step == 1);
    m_cloudCard->setSelected(m_cloud);
    m_serverCard->setSelected(!m_cloud);

    const bool checking = m_health == Health::checking;
    m_testButton->setLabel(checking ? QStringLiteral("Testing\u2026") : QStringLiteral("Test"));
    m_testButton->setOnTap(checking ? std::function<void()>() : [this] { test(); });
    const auto [sentence, colour] = [this]() -> std::pair<QString, QColor TesraColors::*> {
        switch (m_health) {
        case Health::checking:
            return {QStringLiteral("Checking\u2026"), &TesraColors::textMuted};
        case Health::ok:
            return {QStringLiteral("Reachable."), &TesraColors::success};
        case Health::bad:
            return {QStringLiteral("Can't reach that server."), &TesraColors::dangerText};
        case Health::unknown:
            break;
        }
        return {QStringLiteral("Not tested yet."), &TesraColors::textMuted};
    }();
    m_healthLine->show(sentence, theme::token(colour));
    m_healthDot->setColor(theme::token(colour));

    m_advancedButton->setIcon(m_advanced ? AccountGlyphs::chevronDown : AccountGlyphs::chevronRight);
    m_secretSection->setVisible(m_advanced);
    m_errorRow->setVisible(m_error.has_value());
    m_errorLine->show(m_error.value_or(QString()));

    m_connectButton->setLabel(m_connecting ? QStringLiteral("Connecting\u2026") : QStringLiteral("Connect"));
    m_connectButton->setBusy(m_connecting);
    m_backButton->setOnTap(m_connecting ? std::function<void()>() : [this] { back(); });
    updateGeometry();
}

QCoro::Task<void> showConnectDialog(Navigator& navigator, sync::ApiClient& api, std::function<void()> onCloud,
                                    ConnectDialog::SelfHost onSelfHost) {
    auto shown = std::make_shared<QPointer<QWidget>>();
    auto* dialog = new ConnectDialog({.api = &api,
                                      .onCloud = std::move(onCloud),
                                      .onSelfHost = std::move(onSelfHost),
                                      .onClose = [&navigator, shown] {
                                          if (*shown) navigator.remove(*shown);
                                      }});
    *shown = dialog;
    navigator.pushDialog(dialog);
    co_await untilDestroyed(dialog);
}

} // namespace tesra::ui
