/*
 * Lays a scrim over the parent widget with a centred card that explains dictation and offers two
 * buttons, which are given the callbacks from the arguments. The constructor builds the layout and
 * then hooks the card into the application's event stream. From there eventFilter keeps the card
 * as large as its parent and passes events to takeKey, which swallows keys meant for the rest of
 * the window and lets the card's own buttons have theirs. Escape runs the decline callback
 * directly.
 */
#include "app/surfaces/voice_offer_card.h"

#include "platform/voice/voice_key_names.h"
#include "theme/tesra_theme.h"
#include "ui/text/model_download_text.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/modal_frame.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::app {
namespace {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

constexpr widgets::Glyph kMic = 0xE118;

} // namespace

VoiceOfferCard::VoiceOfferCard(VoiceOfferArgs args, QWidget* parent) : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("voiceOffer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* card = new widgets::ModalFrame(this);
    // With the outer margin of 20 on both sides, the card can reach its full 380 once the window
    // is 420 wide; in a narrower one the layout has less to give it.
    card->setMaximumWidth(380);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new widgets::GlyphView(
        kMic, 18, [](const TesraColors& c) { return c.accent; }, card));
    titleRow->addWidget(new TextLabel(
                            QStringLiteral("Tesra can take dictation now"),
                            [](const TesraColors& c) { return TesraTheme::headline(c.text, 16); }, card),
                        1);
    column->addLayout(titleRow);
    auto* text = new TextLabel(
        QStringLiteral("Hold %1, speak, and let go. The words land in whatever you were typing into, and a copy is "
                       "kept in Tesra. Hold %2 too and it saves a voice note to your vault instead.")
            .arg(platform::pushToTalkKeyName(m_args.os), platform::voiceNoteKeyName(m_args.os)),
        [](const TesraColors& c) { return TesraTheme::sans(13, c.text, 1.4); }, card);
    text->setObjectName(QStringLiteral("voiceOfferText"));
    column->addWidget(text);
    auto* note = new TextLabel(
        QStringLiteral("Speech is recognized on this computer and never sent anywhere. %1 The microphone only opens "
                       "while you hold the key. You can turn it off any time in Settings.")
            .arg(ui::voiceOfferDownloadNote(m_args.downloadBytes)),
        [](const TesraColors& c) { return TesraTheme::sans(11.5, c.textSecondary, 1.4); }, card);
    note->setObjectName(QStringLiteral("voiceOfferNote"));
    column->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* decline = new widgets::GhostButton({.label = QStringLiteral("Not now"), .onTap = m_args.onDecline}, card);
    decline->setObjectName(QStringLiteral("voiceOfferDecline"));
    buttons->addWidget(decline);
    auto* accept = new widgets::PrimaryButton(
        {.icon = kMic, .label = QStringLiteral("Turn on voice"), .onTap = m_args.onAccept}, card);
    accept->setObjectName(QStringLiteral("voiceOfferAccept"));
    buttons->addWidget(accept);
    column->addLayout(buttons);
    outer->addWidget(card, 0, Qt::AlignCenter);
    // Keys go to the widget with the focus, which need not be in this card, so a filter on the
    // card or its parent would miss them. A filter on the application sees them before their
    // receiver does.
    qApp->installEventFilter(this);
}

VoiceOfferCard::~VoiceOfferCard() { qApp->removeEventFilter(this); }

bool VoiceOfferCard::event(QEvent* event) {
    // Here parentWidget() is still the old parent, while at ParentChange it is already the new
    // one. The old parent has to be let go now, because afterwards the card has no pointer to it.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    return QWidget::event(event);
}

bool VoiceOfferCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (takeKey(watched, event)) return true;
    return QWidget::eventFilter(watched, event);
}

bool VoiceOfferCard::takeKey(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    // The application filter also sees a key on its way through the QWindow, which is not a
    // QWidget and passes here; the delivery to the focused widget is the one judged. A hidden card
    // takes nothing, and other top-level windows keep their keys.
    if (!isVisible() || !widget || widget->window() != window()) return false;
    // Stays null for releases and input method events, so those cannot answer the offer and are
    // judged by their target alone.
    const auto* key = type == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    // A held Escape answers once, as its repeats are swallowed unanswered. The callback is copied
    // to a local first because it may destroy this card, and m_args with it, while it is still
    // running.
    if (key && key->key() == Qt::Key_Escape) {
        // Answered as "Not now" answers it, so the offer does not come back at the next summon. The answer takes
        // the card away at once: nothing of it is touched after.
        if (!key->isAutoRepeat())
            if (const std::function<void()> decline = m_args.onDecline) decline();
        return true;
    }
    // The card's own buttons keep Tab, Enter and Space; the picker under the scrim gets nothing.
    return widget != this && !isAncestorOf(widget);
}

void VoiceOfferCard::paintEvent(QPaintEvent*) {
    const TesraColors& colors = TesraTheme::lookup(this);
    QColor scrim = colors.scrim;
    scrim.setAlphaF(m_args.dark ? 0.74f : 0.58f);
    QPainter(this).fillRect(rect(), scrim);
}

} // namespace tesra::app
