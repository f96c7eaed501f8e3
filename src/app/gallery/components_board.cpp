/*
 * Builds a fixed-width card of sample widgets in titled rows. The constructor does the work: each
 * row is a heading and a flow container added to one column, then filled from the constant tables
 * or by hand. The container measures its height with the same walk that later positions its
 * children, so the column reserves what they take. Painting looks colours up in the active theme.
 */
#include "app/gallery/components_board.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace tesra::app {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;

namespace {

struct StyleSample {
    const char* label;
    GhostStyle style;
    widgets::Glyph icon;
};

constexpr std::array<StyleSample, 5> kStyles = {{
    {"Ghost", GhostStyle::ghost, widgets::Glyphs::eye},
    {"Filled", GhostStyle::filled, widgets::Glyphs::check},
    {"Danger", GhostStyle::danger, widgets::Glyphs::trash},
    {"Danger tint", GhostStyle::dangerTint, widgets::Glyphs::warning},
    {"Active", GhostStyle::active, widgets::Glyphs::gem},
}};

struct Token {
    const char* name;
    // A pointer to member rather than a colour, so one table serves both sets: the swatch applies
    // it to whichever TesraColors is active when it paints.
    QColor TesraColors::*color;
};

constexpr std::array<Token, 5> kTokens = {{
    {"ghostHover", &TesraColors::ghostHover},
    {"selectedCard", &TesraColors::selectedCard},
    {"surfaceRaised", &TesraColors::surfaceRaised},
    {"track", &TesraColors::track},
    {"inset", &TesraColors::inset},
}};

// Lays its children out left to right, moving to a new line when the width runs out, 12 apart.
class Wrap final : public QWidget {
public:
    explicit Wrap(QWidget* parent) : QWidget(parent) {}
    // Qt's parent link owns the child, while m_children fixes its place in the row. Add children
    // before the layout sizes the container: only resizeEvent moves them, so a later child stays
    // unplaced until the next resize.
    void add(QWidget* child) {
        child->setParent(this);
        m_children.append(child);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
    // The width is the board's 560 less its margins of 24 on both sides, and the height is
    // measured at that same 512. If kWidth or the margins change, both numbers here must follow.
    [[nodiscard]] QSize sizeHint() const override { return {ComponentsBoard::kWidth - 48, place(512, false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // One walk measures and, with move set, also positions. Five 84 x 62 swatches at width 512 end
    // at 4 * 96 + 84 = 468 and fill one line, height 62; at 400 the fifth wraps to y = 62 + 12 =
    // 74 and the height is 136. No children give 0.
    int place(int width, bool move) const {
        int x = 0, y = 0, line = 0;
        for (QWidget* child : m_children) {
            const QSize size = child->sizeHint();
            // The x > 0 test lets a child wider than the whole width stay where a line starts;
            // without it, such a child would first add an empty line.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + 12;
                line = 0;
            }
            if (move) child->setGeometry(x, y, size.width(), size.height());
            x += size.width() + 12;
            line = std::max(line, size.height());
        }
        return y + line;
    }
    QList<QWidget*> m_children;
};

// A token's colour in an 84 x 44 box with its name below in 10 px monospace.
class Swatch final : public QWidget {
public:
    Swatch(const Token& token, QWidget* parent) : QWidget(parent), m_token(token) { setFixedSize(sizeHint()); }
    [[nodiscard]] QSize sizeHint() const override { return {84, 62}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, QRectF(0.5, 0.5, 83, 43), 10, c.*m_token.color, c.hairline);
        p.setFont(TesraTheme::mono(10).font());
        p.setPen(c.textSecondary);
        p.drawText(QRectF(0, 48, width(), 14), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(m_token.name));
    }

private:
    Token m_token;
};

} // namespace

ComponentsBoard::ComponentsBoard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("componentsBoard"));
    setFixedWidth(kWidth);
    theme::markShadowSurface(this);
    theme::attachShadow(this, theme::Shadows::card, 18);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    const auto section = [&](const char* title) {
        // The column's own spacing is 0, so the gaps are set here: 24 between sections, none above
        // the first, 12 under a title.
        if (column->count() > 0) column->addSpacing(24);
        column->addWidget(new widgets::TextLabel(
            QString::fromUtf8(title), [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint); }, this));
        column->addSpacing(12);
        auto* wrap = new Wrap(this);
        column->addWidget(wrap);
        return wrap;
    };
    const auto nothing = [] {};

    Wrap* labelled = section("GHOST BUTTON \u00b7 STYLES");
    for (const StyleSample& sample : kStyles) {
        labelled->add(new widgets::GhostButton({.icon = sample.icon,
                                                .label = QString::fromUtf8(sample.label),
                                                .size = 28,
                                                .style = sample.style,
                                                .onTap = nothing},
                                               labelled));
    }
    Wrap* iconOnly = section("GHOST BUTTON \u00b7 ICON-ONLY");
    for (const StyleSample& sample : kStyles) {
        iconOnly->add(new widgets::GhostButton(
            {.icon = sample.icon, .size = 28, .style = sample.style, .onTap = nothing}, iconOnly));
    }
    iconOnly->add(
        new widgets::GhostIconButton({.icon = widgets::Glyphs::close, .onTap = nothing, .size = 28}, iconOnly));
    Wrap* primary = section("PRIMARY BUTTON");
    primary->add(
        new widgets::PrimaryButton({.label = QStringLiteral("Enabled"), .onTap = nothing, .height = 30}, primary));
    // Differs from the button before it, apart from the text, only in having no onTap.
    primary->add(new widgets::PrimaryButton({.label = QStringLiteral("Disabled"), .height = 30}, primary));
    Wrap* tokens = section("NEW TOKENS");
    for (const Token& token : kTokens)
        tokens->add(new Swatch(token, tokens));
}

void ComponentsBoard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, c.surfaceRaised, c.hairline);
}

} // namespace tesra::app
