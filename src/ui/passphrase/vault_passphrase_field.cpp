/*
 * Lets the user type or generate a passphrase and rates it as it changes. Every change of text
 * reaches refresh() through the input's textChanged signal, whether it comes from typing,
 * setText() or suggest(). refresh() keeps the estimate in m_strength and sets the placeholder,
 * meter and warning from it, and then the field emits its own textChanged. bandLook() gives each
 * band its word and colours, for the meter's painting and for bandWord(). The placeholder and the
 * reveal toggle lie inside the input and are placed by the event filter, not by a layout.
 */
#include "ui/passphrase/vault_passphrase_field.h"

#include "crypto/passphrase_suggestion.h"
#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "widgets/bullet_echo_style.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui {

using crypto::PassphraseBand;
using theme::TesraColors;
using theme::TesraTheme;

namespace {

constexpr widgets::Glyph kSuggestGlyph = 0xE145;
constexpr qreal kBarHeight = 6;
constexpr qreal kSliver = 0.04; // what an empty meter still shows
constexpr int kRevealInset = 8;
constexpr int kRevealSize = 28;

// Works on its own copy, so the theme's colour is unchanged; the given alpha replaces the old one
// and does not scale it.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

QFont chipFont() { return TesraTheme::mono(10, std::nullopt, std::nullopt, std::nullopt, 600).font(); }

} // namespace

BandLook bandLook(PassphraseBand band, const TesraColors& c) {
    // The wash is the success colour made mostly transparent, a little stronger on dark themes;
    // the two upper bands share it.
    const QColor successWash = withAlpha(c.success, c.isDark ? 0.18 : 0.12);
    switch (band) {
    case PassphraseBand::weak:
        return {QStringLiteral("Weak"), c.dangerText, c.dangerBg, c.dangerText};
    case PassphraseBand::okay:
        return {QStringLiteral("Okay"), c.accent, c.chip, c.chipText};
    case PassphraseBand::strong:
        return {QStringLiteral("Strong"), c.successSoft, successWash, c.success};
    case PassphraseBand::excellent:
        return {QStringLiteral("Excellent"), c.success, successWash, c.success};
    }
    // Reached only by a value outside the listed bands, which gets an empty word and invalid
    // colours.
    return {};
}

// The bar over the free width and the band chip after it.
class StrengthMeter final : public QWidget {
public:
    explicit StrengthMeter(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(20);
    }
    // Stores the value and schedules a repaint; the colours are looked up when painting, so they
    // follow the theme of that moment.
    void setStrength(const crypto::PassphraseStrength& strength) {
        m_strength = strength;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        const BandLook look = bandLook(m_strength.band, c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = chipFont();
        const QSize chip = widgets::paddedTextSize(font, look.word, 7, 2);
        // Leaves 8 px between bar and chip: a 200 px meter with a 46 px chip has a 146 px bar. The
        // floor of 0 keeps a very narrow meter from getting a negative width.
        const qreal barWidth = std::max<qreal>(0, width() - 8 - chip.width());
        const QRectF bar(0, (height() - kBarHeight) / 2, barWidth, kBarHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(c.track);
        p.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        // A fraction of 0 still shows a mark: on a 150 px bar the sliver is 6 px, as wide as the
        // bar is high, so it appears as a dot.
        const qreal fraction = m_strength.fraction() > 0 ? m_strength.fraction() : kSliver;
        p.setBrush(look.bar);
        p.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(barWidth * fraction, kBarHeight)), kBarHeight / 2,
                          kBarHeight / 2);
        // Dividing by 2.0 keeps the half pixel when the height left over is odd.
        const QRectF chipBox(width() - chip.width(), (height() - chip.height()) / 2.0, chip.width(), chip.height());
        widgets::paintRoundedBox(p, chipBox, 6, look.chipFill);
        p.setFont(font);
        p.setPen(look.chipInk);
        p.drawText(chipBox, Qt::AlignCenter, look.word);
    }

private:
    crypto::PassphraseStrength m_strength;
};

VaultPassphraseField::VaultPassphraseField(QString hint, QLineEdit* confirm, QWidget* parent)
    : QWidget(parent), m_confirm(confirm) {
    setObjectName(QStringLiteral("vaultPassphraseField"));
    // As tall as its parts: a screen's spare height goes elsewhere.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("passphraseInput"));
    // The stock input look (field fill, radius 12, a 1 px edge that turns accent on focus) without the wider
    // focus ring; hidden characters are bullets whatever the platform's style uses.
    theme::InputFocusRing::exclude(m_input);
    // QWidget::setStyle does not take ownership, so the style is parented to the field, which
    // deletes it.
    auto* bullets = new widgets::BulletEchoStyle;
    bullets->setParent(this);
    m_input->setStyle(bullets);
    m_input->setFont(TesraTheme::mono(13.5).font());
    m_input->setMinimumHeight(40);
    // Reserves 28 + 8 - 6 = 30 px at the right, so long text does not run under the reveal toggle.
    m_input->setTextMargins(0, 0, kRevealSize + kRevealInset - 6, 0);
    column->addWidget(m_input);

    // The placeholder in the sans style, which the input's own (in its mono font) cannot be.
    m_placeholder = new widgets::TextLabel(
        hint, [](const TesraColors& c) { return TesraTheme::sans(13, c.hint); }, m_input);
    m_placeholder->setObjectName(QStringLiteral("passphraseHint"));
    // The label covers the input's text area, so clicks must pass through it for the input to get
    // focus.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setAccessibleName(hint);
    // The input's own placeholder stays empty, or the hint would be drawn twice.
    m_input->setPlaceholderText(QString());

    m_reveal = new widgets::GhostIconButton({.icon = widgets::Glyphs::eye,
                                             .onTap = [this] { setObscured(!m_obscured); },
                                             .size = kRevealSize,
                                             .iconSize = 16,
                                             .tooltip = QStringLiteral("Show")},
                                            m_input);
    m_reveal->setObjectName(QStringLiteral("passphraseReveal"));
    // The toggle and the placeholder are plain children of the input with no layout, so its resize
    // events are what places them.
    m_input->installEventFilter(this);

    column->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_meter = new StrengthMeter(this);
    m_meter->setObjectName(QStringLiteral("passphraseMeter"));
    row->addWidget(m_meter, 1);
    // While the meter is hidden this spacer takes the free width; once the meter shows, its
    // stretch factor of 1 outranks the spacer's 0.
    row->addStretch(0);
    m_suggest = new widgets::GhostButton({.icon = kSuggestGlyph,
                                          .label = QStringLiteral("Suggest a passphrase"),
                                          .size = 30,
                                          .onTap = [this] { suggest(); },
                                          .iconSize = 14},
                                         this);
    m_suggest->setObjectName(QStringLiteral("passphraseSuggest"));
    row->addWidget(m_suggest, 0, Qt::AlignRight);
    column->addLayout(row);

    m_warning = new widgets::TextLabel(
        QString::fromLatin1(kWarning), [](const TesraColors& c) { return TesraTheme::sans(12, c.textMuted, 1.35); },
        this);
    m_warning->setObjectName(QStringLiteral("passphraseWarning"));
    // A widget rather than layout spacing, so that the gap can be hidden together with the
    // warning.
    m_warningGap = new QWidget(this);
    m_warningGap->setFixedHeight(8);
    column->addWidget(m_warningGap);
    column->addWidget(m_warning);

    // refresh() runs before the signal goes out, so a host that reads strength() or warningShown()
    // in its handler gets values for the new text.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        refresh(text);
        emit textChanged(text);
    });
    // These two calls come last because they touch the toggle, meter and warning, which must exist
    // by then. m_obscured already starts true, but the echo mode, hints and icon are not applied
    // until here.
    setObscured(true);
    refresh(QString());
}

bool VaultPassphraseField::eventFilter(QObject* watched, QEvent* event) {
    // For an input 300 px wide and 40 px high the toggle goes to (264, 6) and the placeholder gets
    // 264 - 11 = 253 px.
    if (watched == m_input && event->type() == QEvent::Resize) {
        // The toggle sits at the input's right end, the placeholder where the text starts.
        m_reveal->move(m_input->width() - kRevealInset - kRevealSize, (m_input->height() - kRevealSize) / 2);
        const int left = 11; // the input's 1 px edge and 10 px padding
        m_placeholder->setGeometry(left, 0, std::max(0, m_reveal->x() - left), m_input->height());
    }
    // The resize is observed, not consumed, so the input still handles it itself.
    return QWidget::eventFilter(watched, event);
}

QString VaultPassphraseField::text() const { return m_input->text(); }

void VaultPassphraseField::setText(const QString& text) { m_input->setText(text); }

// Sets echo mode, input hints, icon and tooltip together from one flag, so they cannot disagree;
// the toggle's icon and tooltip name what a click will do next. The text itself is not touched.
void VaultPassphraseField::setObscured(bool obscured) {
    m_obscured = obscured;
    m_input->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The echo mode resets the input method hints. Shown or not, the text is sensitive, gets no predictions and
    // no automatic capitals: it stays exactly as typed.
    Qt::InputMethodHints hints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (obscured) hints |= Qt::ImhHiddenText;
    m_input->setInputMethodHints(hints);
    m_reveal->setIcon(obscured ? widgets::Glyphs::eye : widgets::Glyphs::eyeOff);
    m_reveal->setTooltip(obscured ? QStringLiteral("Show") : QStringLiteral("Hide"));
}

void VaultPassphraseField::suggest() {
    // An earlier repeat would not match the new words. The pointer is a QPointer, so it reads as
    // null once the host has deleted its input, and a host may also pass none.
    if (m_confirm) m_confirm->clear();
    // Shown, so the words can be read and written down; the text change redraws the meter.
    setObscured(false);
    m_input->setText(crypto::suggestPassphrase());
}

// Derives everything shown from the text alone, so it can be called again at no risk of leftover
// state: m_strength has a value exactly when the text is not empty.
void VaultPassphraseField::refresh(const QString& text) {
    m_placeholder->setVisible(text.isEmpty());
    if (text.isEmpty()) {
        m_strength.reset();
    } else {
        m_strength = crypto::estimatePassphrase(text);
        // The meter is updated only for non-empty text; after clearing it keeps its last value,
        // which is not seen because it is hidden below.
        m_meter->setStrength(*m_strength);
    }
    // The row keeps its height: empty, the meter's place is free space before the button.
    m_meter->setVisible(m_strength.has_value());
    const bool weak = m_strength && m_strength->band == PassphraseBand::weak;
    m_warning->setVisible(weak);
    m_warningGap->setVisible(weak);
}

std::optional<crypto::PassphraseStrength> VaultPassphraseField::strength() const { return m_strength; }
// isHidden() reports what refresh() asked for, even before the window is on screen, when
// isVisible() would still be false.
bool VaultPassphraseField::meterShown() const { return !m_meter->isHidden(); }
bool VaultPassphraseField::warningShown() const { return !m_warning->isHidden(); }
QString VaultPassphraseField::bandWord() const {
    // Uses the same table as the meter's chip, so the two words agree; an empty field gives an
    // empty string.
    return m_strength ? bandLook(m_strength->band, TesraTheme::lookup(this)).word : QString();
}

} // namespace tesra::ui
