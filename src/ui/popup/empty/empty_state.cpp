/*
 * Builds the centred views that stand in for an empty list: a tile, a title and a body, then an
 * optional pill, help link and tip. The factory functions near the end fill in the options for
 * each case, and the EmptyState constructor turns them into one column inside a scroll area. Which
 * optional parts exist is settled there; afterwards setTitle changes the title, and setPillText
 * changes, shows or hides a pill that was created.
 */
#include "ui/popup/empty/empty_state.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/rounded_box.h"
#include "widgets/shard_painter.h"
#include "widgets/text_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

constexpr int kTile = 56;
constexpr qreal kSymbol = 24;
constexpr qreal kRadius = 16;

// The card tile at the head of an empty view.
class EmptyTile final : public QWidget {
public:
    EmptyTile(std::optional<widgets::Glyph> symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol) {
        setFixedSize(kTile, kTile);
        // The shadow takes the same radius as the box painted below, so that their corners match.
        theme::attachShadow(this, theme::Shadows::card, kRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), kRadius, c.surface, c.border);
        // Centres the symbol: (56 - 24) / 2 puts it 16 px in from each side.
        const QRectF box((width() - kSymbol) / 2, (height() - kSymbol) / 2, kSymbol, kSymbol);
        if (m_symbol) {
            widgets::paintGlyph(p, box, *m_symbol, kSymbol, c.hint);
            return;
        }
        // Without a symbol the tile shows the shard. Its painter is given a size but no position,
        // so the origin is moved to the box first.
        p.translate(box.topLeft());
        widgets::shard::paint(p, box.size(), c.hint, false);
    }

private:
    std::optional<widgets::Glyph> m_symbol;
};

} // namespace

// A fully rounded `chip` pill with an icon and a mono text in `chipText`.
class HintPill final : public QWidget {
public:
    HintPill(widgets::Glyph icon, QString text, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_text(std::move(text)) {
        setObjectName(QStringLiteral("hintPill"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        m_text = text;
        // The size hint depends on the text, so the layout has to be told as well; a repaint alone
        // would draw a longer text at the old width.
        updateGeometry();
        update();
    }
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override {
        // Left padding, icon, gap, text and right padding: a text 150.2 px wide gives 194.2,
        // rounded up to 195. The same 12, 13 and 7 place the icon and the text in paintEvent and
        // must stay equal.
        return {int(std::ceil(12 + 13 + 7 + QFontMetricsF(font()).horizontalAdvance(m_text) + 12)), 28};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), height() / 2.0, c.chip);
        widgets::paintGlyph(p, QRectF(12, (height() - 13) / 2.0, 13, 13), m_icon, 13, c.chipText);
        p.setFont(font());
        p.setPen(c.chipText);
        p.drawText(rect().adjusted(12 + 13 + 7, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    // Hides QWidget::font(), so measuring and drawing both use this font and not the one set on
    // the widget.
    static QFont font() { return TesraTheme::mono(11).font(); }
    widgets::Glyph m_icon;
    QString m_text;
};

EmptyState::EmptyState(Options o, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows with the viewport, which gives the stretches at both ends of the column
    // room to centre it; when the view is too low for the column, it scrolls vertically.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("emptyContent"));
    auto* column = new QVBoxLayout(content);
    // The texts wrap in a narrow column down the middle.
    column->setContentsMargins(56, 24, 56, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new EmptyTile(o.symbol, content), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_title = new TextLabel(
        o.title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 17, 1.25, std::nullopt, 600); },
        content);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_body = new TextLabel(
        o.body, [](const TesraColors& c) { return TesraTheme::sans(13, c.textMuted, 1.5); }, content);
    m_body->setObjectName(QStringLiteral("emptyBody"));
    m_body->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(m_body);
    if (o.pill) {
        column->addSpacing(16);
        m_pill = new HintPill(o.pill->first, o.pill->second, content);
        column->addWidget(m_pill, 0, Qt::AlignHCenter);
    }
    if (o.help) {
        column->addSpacing(14);
        auto* link = new widgets::LearnMore(o.help->first, o.links, o.help->second, 11.5, content);
        link->setObjectName(QStringLiteral("emptyHelp"));
        column->addWidget(link, 0, Qt::AlignHCenter);
    }
    if (o.tip) {
        column->addSpacing(14);
        auto* tip = new TextLabel(
            *o.tip, [](const TesraColors& c) { return TesraTheme::mono(11, c.hint, 1.5); }, content);
        tip->setObjectName(QStringLiteral("emptyTip"));
        tip->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(tip);
    }
    column->addStretch(1);
    setWidget(content);
    // Has to follow setWidget, which switches the automatic background fill on.
    content->setAutoFillBackground(false);
}

void EmptyState::setTitle(const QString& title) { m_title->setText(title); }
QString EmptyState::title() const { return m_title->text(); }
QString EmptyState::body() const { return m_body->text(); }

void EmptyState::setPillText(const std::optional<QString>& text) {
    // A view built without a pill ignores the call.
    if (!m_pill) return;
    m_pill->setVisible(text.has_value());
    // Without a text the pill is only hidden and keeps its old text, which is why pillText checks
    // for hiding first.
    if (text) m_pill->setText(*text);
}

std::optional<QString> EmptyState::pillText() const {
    // isVisible would also be false while the view itself is off screen, so isHidden is asked
    // instead.
    if (!m_pill || m_pill->isHidden()) return std::nullopt;
    return m_pill->text();
}

EmptyState* emptyHistoryView(QWidget* parent) {
    auto* view = new EmptyState(
        {.symbol = PopupGlyphs::clipboard,
         .title = QStringLiteral("Nothing here yet"),
         .body = QStringLiteral("Copy anything (text, an image, a file) and it lands here automatically."),
         .pill = std::pair{PopupGlyphs::drop, QStringLiteral("Or drop files to keep them")}},
        parent);
    view->setObjectName(QStringLiteral("emptyHistory"));
    return view;
}

EmptyState* emptyVaultView(const QString& vaultBody, widgets::HelpLinks links, QWidget* parent) {
    auto* view = new EmptyState({.symbol = std::nullopt,
                                 .title = QStringLiteral("Nothing kept yet"),
                                 .body = vaultBody,
                                 .pill = std::pair{PopupGlyphs::keyboard, QString()},
                                 .help = std::pair{QStringLiteral("keep.vault"), QStringLiteral("How the Vault works")},
                                 .links = std::move(links)},
                                parent);
    view->setObjectName(QStringLiteral("emptyVault"));
    // The pill is created with an empty text and hidden straight away, so that a later setPillText
    // has one to show.
    view->setPillText(std::nullopt);
    return view;
}

// The title starts with nothing between its quotation marks until setTitle replaces it, for
// example with the result of noMatchesTitle.
EmptyState* noMatchesView(QWidget* parent) {
    auto* view = new EmptyState(
        {.symbol = PopupGlyphs::noResults,
         .title = noMatchesTitle({}),
         .body = QStringLiteral("Try a different term, or switch scope to search the Vault too."),
         .tip = QStringLiteral("Tip: narrow with kind:image, is:kept, tag:work, or dates like 'last week'.")},
        parent);
    view->setObjectName(QStringLiteral("noMatches"));
    return view;
}

// Puts the label between curly quotation marks unchanged: cats gives No results for “cats”.
QString noMatchesTitle(const QString& queryLabel) {
    return QStringLiteral("No results for \u201C") + queryLabel + QStringLiteral("\u201D");
}

// An empty label means no pill. The result has the type setPillText takes, so it can be passed
// straight on: Ctrl+K gives "Ctrl+K keeps the last thing you copied", and no value hides the pill.
std::optional<QString> keepHotkeyPill(const QString& keepHotkeyLabel) {
    if (keepHotkeyLabel.isEmpty()) return std::nullopt;
    return keepHotkeyLabel + QStringLiteral(" keeps the last thing you copied");
}

} // namespace tesra::ui
