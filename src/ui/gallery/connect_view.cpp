/*
 * Builds a fixed-width card with three inputs and a button, and passes what they hold to the
 * host's connect callback. The constructor lays out the column from top to bottom and finishes
 * with showState, which maps m_busy and m_error onto the button and the error row. A tap runs
 * submit, which marks the card busy, waits for the callback and stores its answer. Nothing else
 * refreshes these widgets, so a change to either member needs a showState call after it.
 */
#include "ui/gallery/connect_view.h"

#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/gallery/gallery_parts.h"
#include "util/coro/lifetime.h"
#include "widgets/bullet_echo_style.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui::gallery {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

constexpr int kWidth = 480;
constexpr qreal kRadius = 18;

// A frameless input in a rounded box, with an optional icon in front.
QLineEdit* field(QVBoxLayout* column, QWidget* parent, const QString& name, bool mono, bool hidden,
                 std::optional<widgets::Glyph> icon, bool focusedLook) {
    auto* box = new dialogs::FieldBox({.accentEdge = focusedLook}, parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(9);
    // Without an icon no widget is added, and the input starts right at the 12 px margin.
    if (icon) row->addWidget(new widgets::GlyphView(*icon, 15, theme::token(&TesraColors::textSecondary), box));
    auto* input = new QLineEdit(box);
    input->setObjectName(name);
    input->setFrame(false);
    // The box draws the edge: no stock frame or focus ring of the input's own.
    theme::InputFocusRing::exclude(input);
    input->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    input->setFont((mono ? TesraTheme::mono(13) : TesraTheme::sans(13.5)).font());
    if (hidden) {
        widgets::hideTyping(input);
    }
    // The stretch gives the input all the width that the icon leaves.
    row->addWidget(input, 1);
    // One fixed height keeps boxes with and without an icon equally tall.
    box->setFixedHeight(42);
    column->addWidget(box);
    return input;
}

} // namespace

ConnectView::ConnectView(QString initialUrl, QString initialToken, Connect onConnect, QWidget* parent)
    : QWidget(parent), m_onConnect(std::move(onConnect)), m_lifetime(std::make_unique<Lifetime>()) {
    setObjectName(QStringLiteral("connectView"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    // With no automatic spacing, each gap in the card is an explicit addSpacing or a margin of its
    // own.
    column->setSpacing(0);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(9);
    brand->addWidget(new widgets::TesraIcon(22, this));
    brand->addWidget(new TextLabel(
        QStringLiteral("TESRA"), [](const TesraColors& c) { return TesraTheme::kicker(c.textSecondary, 13); }, this));
    brand->addStretch(1);
    column->addLayout(brand);
    column->addSpacing(20);
    column->addWidget(new TextLabel(
        QStringLiteral("Connect to your vault"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); },
        this));
    column->addSpacing(6);
    column->addWidget(new TextLabel(
        QStringLiteral("Paste a Worker URL + device token. The passphrase never leaves this device."),
        [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.4); }, this));

    // Captures the constructor's locals by reference, so it must not be kept beyond this
    // constructor.
    const auto section = [&](const QString& label) {
        column->addSpacing(18);
        column->addWidget(fieldLabel(label, this));
        column->addSpacing(8);
    };
    section(QStringLiteral("Worker URL"));
    m_url = field(column, this, QStringLiteral("connectUrl"), true, false, std::nullopt, false);
    m_url->setText(initialUrl);
    section(QStringLiteral("Device token"));
    m_token = field(column, this, QStringLiteral("connectToken"), true, true, std::nullopt, false);
    m_token->setText(initialToken);
    section(QStringLiteral("Encryption passphrase"));
    m_passphrase = field(column, this, QStringLiteral("connectPassphrase"), false, true, widgets::Glyphs::key, true);

    m_errorRow = new QWidget(this);
    auto* errorLine = new QHBoxLayout(m_errorRow);
    // The 14 px gap above the error belongs to the row and not to the column, so hiding the row
    // removes the gap as well.
    errorLine->setContentsMargins(0, 14, 0, 0);
    errorLine->setSpacing(7);
    errorLine->addWidget(
        new widgets::GlyphView(widgets::Glyphs::warning, 14, theme::token(&TesraColors::danger), m_errorRow), 0,
        Qt::AlignTop);
    m_errorText = new TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::sans(12, c.danger); }, m_errorRow);
    m_errorText->setObjectName(QStringLiteral("connectError"));
    errorLine->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    column->addSpacing(22);
    // The button is created with a handler that does nothing; showState installs the one that
    // submits.
    m_button = ctaButton(QString::fromUtf8(kConnect), true, this);
    m_button->setObjectName(QStringLiteral("connectButton"));
    column->addWidget(m_button);
    // Must come after the button and the error row exist, as it uses both without a null check.
    showState();
}

ConnectView::~ConnectView() = default;

QCoro::Task<void> ConnectView::submit() {
    // A second call during a running attempt returns without reaching the callback. The flag is
    // set before the first wait, so no other call on this thread can slip in between.
    if (m_busy) co_return;
    m_busy = true;
    // The sentence of the last attempt disappears while the new one runs.
    m_error.reset();
    showState();
    // Taken before the wait, because afterwards the card may be gone and m_lifetime with it.
    const auto alive = m_lifetime->watch();
    // The fields are read here, before the wait, so typing during the attempt does not change what
    // was sent. For example, " abc " in the token field is passed as "abc", but the same text in
    // the passphrase field keeps its spaces.
    const std::optional<QString> failure =
        co_await m_onConnect(m_url->text().trimmed(), m_token->text().trimmed(), m_passphrase->text());
    // A result for a card that is gone is dropped.
    co_await alive;
    // Members may be touched again only from here, after the check that the card still exists.
    m_busy = false;
    // An empty answer means success and leaves the error row hidden; a sentence makes it visible.
    // Either way the button can be pressed again.
    m_error = failure;
    showState();
}

void ConnectView::showState() {
    // The busy label contains an ellipsis outside Latin-1, hence the UTF-8 conversion.
    m_button->setLabel(QString::fromUtf8(m_busy ? kConnecting : kConnect));
    // No handler: the disabled look, and a press does nothing.
    m_button->setOnTap(m_busy ? std::function<void()>() : [this] { (void)submit(); });
    m_errorRow->setVisible(m_error.has_value());
    // With no error the text is cleared too, so the hidden row keeps no old sentence.
    m_errorText->setText(m_error.value_or(QString()));
}

void ConnectView::paintEvent(QPaintEvent*) {
    // Looked up on each paint instead of being stored, so a repaint uses the colors current at
    // that moment.
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), kRadius, c.background, c.border);
}

} // namespace tesra::ui::gallery
