/*
 * Builds one of four setup cards, chosen once in the constructor. The switch hands over to a
 * single builder, which sets the card's size, installs the layout on the view and fills it; the
 * new and existing account cards share one builder that branches on a flag. Small helpers make the
 * labels and tinted boxes, and they take their colours from the theme through callbacks or member
 * pointers instead of storing fixed values. The view paints only the frame, and its children draw
 * over that.
 */
#include "ui/gallery/setup_view.h"

#include "theme/tesra_theme.h"
#include "ui/gallery/gallery_parts.h"
#include "ui/gallery/spinner.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui::gallery {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

// A box painted behind its content: the tinted note of the new-account card, the warning square of the error.
class TintBox final : public QWidget {
public:
    // Takes pointers to members of TesraColors, not colours, so each paint reads the theme in
    // force at that moment. `edge` may be null, which means no outline; `fill` is used unchecked
    // and must not be null.
    TintBox(QColor TesraColors::*fill, QColor TesraColors::*edge, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a 1 px outline on pixel centres, where it stays crisp and
        // inside the widget. A 68 px square is thus painted as 67 by 67, starting at 0.5.
        widgets::paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, c.*m_fill,
                                 m_edge ? std::optional<QColor>(c.*m_edge) : std::nullopt);
    }

private:
    QColor TesraColors::*m_fill;
    QColor TesraColors::*m_edge;
};

// Secondary text in the sans style. `size` is captured by value because the label keeps the style
// callback after this function has returned.
TextLabel* text(const QString& words, qreal size, QWidget* parent) {
    auto* label = new TextLabel(
        words, [size](const TesraColors& c) { return TesraTheme::sans(size, c.textSecondary); }, parent);
    return label;
}

TextLabel* title(const QString& words, qreal size, QWidget* parent) {
    auto* label = new TextLabel(
        words, [size](const TesraColors& c) { return TesraTheme::headline(c.text, size); }, parent);
    return label;
}

} // namespace

// Exactly one builder may run, since each installs a layout on the view and a widget can hold only
// one. A new kind needs its own case here, or its card ends up with neither layout nor size.
SetupView::SetupView(SetupKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(QStringLiteral("setupView"));
    switch (kind) {
    case SetupKind::checking:
        buildChecking();
        break;
    case SetupKind::newAccount:
        buildPassphrase(true);
        break;
    case SetupKind::existing:
        buildPassphrase(false);
        break;
    case SetupKind::error:
        buildError();
        break;
    }
}

void SetupView::buildChecking() {
    setFixedSize(kWidth, 480);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // Together with the stretch at the end, this centres the wordmark, spinner and text in the
    // fixed height.
    column->addStretch(1);
    column->addWidget(new widgets::TesraWordmark(26, std::nullopt, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(new Spinner(theme::token(&TesraColors::accent), this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* line = text(QStringLiteral("Checking your account\u2026"), 13, this);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addStretch(1);
}

// Both passphrase cards share the wordmark, heading, first field and button. A new account adds
// the confirm field and the note, and leaves out the key icon.
void SetupView::buildPassphrase(bool newAccount) {
    setFixedWidth(kWidth);
    // Only the existing-account card has a set height. The new-account card holds more and takes
    // its height from its content.
    if (!newAccount) setFixedHeight(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addWidget(new widgets::TesraWordmark(18, std::nullopt, this), 0, Qt::AlignLeft);
    column->addSpacing(26);
    column->addWidget(title(newAccount ? QStringLiteral("Choose an encryption passphrase")
                                       : QStringLiteral("Enter your encryption passphrase"),
                            22, this));
    column->addSpacing(8);
    column->addWidget(
        text(newAccount ? QStringLiteral("It encrypts everything on this device. Make it strong and memorable.")
                        : QStringLiteral("Unlock your vault on this device. It\u2019s decrypted locally, never on "
                                         "our servers."),
             13, this));
    column->addSpacing(24);
    column->addWidget(fieldLabel(QStringLiteral("Passphrase"), this));
    column->addSpacing(8);
    // The members left out keep the defaults of Look: 12 bullets, 1.4 spacing, no leading icon and
    // the eye shown.
    DrawnPassField::Look focused{.edge = DrawnPassField::Edge::focused};
    if (!newAccount) focused.lead = widgets::Glyphs::key;
    column->addWidget(new DrawnPassField(focused, this));
    if (newAccount) {
        column->addSpacing(16);
        column->addWidget(fieldLabel(QStringLiteral("Confirm passphrase"), this));
        column->addSpacing(8);
        // An empty Look gives a plain edge, so only the first field appears focused.
        column->addWidget(new DrawnPassField({}, this));
        column->addSpacing(16);
        auto* note = new TintBox(&TesraColors::accentWash, nullptr, this);
        note->setObjectName(QStringLiteral("setupNote"));
        auto* noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(14, 12, 14, 12);
        noteRow->setSpacing(10);
        // Aligned to the top, so the icon stays beside the first line when the text is taller than
        // it is.
        noteRow->addWidget(
            new widgets::GlyphView(widgets::Glyphs::info, 15, theme::token(&TesraColors::accentText), note), 0,
            Qt::AlignTop);
        noteRow->addWidget(text(QStringLiteral("If this passphrase is lost, your data can\u2019t be recovered, by "
                                               "design. Tesra never sees it."),
                                12, note),
                           1);
        column->addWidget(note);
    }
    column->addSpacing(24);
    // Takes up the spare height of the 480 px card and pushes the button to the bottom margin; the
    // 24 px above remains as the smallest gap.
    if (!newAccount) column->addStretch(1);
    column->addWidget(ctaButton(newAccount ? QStringLiteral("Create key") : QStringLiteral("Unlock"), true, this));
}

void SetupView::buildError() {
    setFixedSize(kWidth, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    column->addStretch(1);
    auto* square = new TintBox(&TesraColors::warningBg, nullptr, this);
    square->setFixedSize(68, 68);
    auto* squareLayout = new QVBoxLayout(square);
    // Without the layout's default margins, the glyph has the whole 68 px square to be centred in.
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(
        new widgets::GlyphView(widgets::Glyphs::warning, 30, theme::token(&TesraColors::warning), square), 0,
        Qt::AlignCenter);
    column->addWidget(square, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* heading = title(QStringLiteral("Can\u2019t reach Tesra right now"), 19, this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    auto* why = text(QStringLiteral("Check your connection. Your captures are safe and stored locally in the "
                                    "meantime."),
                     13, this);
    why->setAlignment(Qt::AlignHCenter);
    // The margins leave 480 - 2 * 40 = 400 px. The cap holds the text to 300 of them, and the
    // alignment in the next call centres that narrower block.
    why->setMaximumWidth(300);
    column->addWidget(why, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Stretches on both sides keep the two buttons together in the middle at their own widths.
    buttons->addStretch(1);
    buttons->addWidget(new widgets::GhostButton(
        {.label = QStringLiteral("Retry"), .size = 36, .style = widgets::GhostStyle::filled, .onTap = [] {}}, this));
    buttons->addWidget(new widgets::GhostButton(
        {.label = QStringLiteral("Work offline"), .size = 36, .style = widgets::GhostStyle::ghost, .onTap = [] {}},
        this));
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
}

void SetupView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The theme is looked up at each paint, so the frame follows a theme change without stored
    // colours.
    paintCardFrame(p, rect(), TesraTheme::lookup(this));
}

} // namespace tesra::ui::gallery
