#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <QString>

#include <optional>

namespace tesra::theme {
class CastShadow;
}

namespace tesra::widgets {

class TooltipBubble;

enum class GhostStyle { ghost, filled, danger, dangerTint, active };

// Every button of the application: an icon, a label or both, in one of five looks. No handler means disabled:
// the content turns `hint`, but the background still follows the pointer.
class GhostButton : public Hoverable {
    Q_OBJECT
public:
    struct Options {
        std::optional<Glyph> icon;
        IconPainter iconBuilder;
        QString label;
        qreal size = 30;
        GhostStyle style = GhostStyle::ghost;
        bool swallowTaps = false;
        std::function<void()> onTap;
        QString tooltip;
        std::optional<qreal> radius;
        std::optional<qreal> iconSize;
        std::optional<qreal> labelSize;
    };

    // What the button paints in its current state, from the active colour set.
    struct Look {
        std::optional<QColor> background; // absent: transparent, or the gradient when `gradient`
        bool gradient = false;
        bool glow = false;
        QColor foreground;
        std::optional<QColor> focusRing;
    };

    explicit GhostButton(Options options, QWidget* parent = nullptr);

    [[nodiscard]] const Options& options() const { return m_options; }
    void setLabel(const QString& label);
    void setIcon(std::optional<Glyph> icon);
    // A drawn icon in place of the glyph (a busy spinner); an empty painter returns to the glyph.
    void setIconPainter(IconPainter painter);
    void setGhostStyle(GhostStyle style);
    // Draws the whole button at this opacity: a main action that is shown but refused (a dimmed Save) keeps its
    // handler, so a press can check again, and says so only by its look.
    void setOpacity(qreal opacity);
    [[nodiscard]] qreal opacity() const { return m_opacity; }
    // Buttons that flip between two actions (Show and Hide) change their tooltip in place.
    void setTooltip(const QString& tooltip);

    [[nodiscard]] qreal radius() const;
    [[nodiscard]] qreal iconSize() const { return m_options.iconSize.value_or(m_options.size / 2); }
    [[nodiscard]] qreal labelSize() const { return m_options.labelSize.value_or(12.5); }
    [[nodiscard]] Look look(const theme::TesraColors& colors) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void handlerChanged() override;

private:
    void updateGlow();
    [[nodiscard]] bool hasIcon() const { return m_options.icon.has_value() || bool(m_options.iconBuilder); }
    void paintIcon(QPainter& painter, const QRectF& box, const QColor& color) const;

    Options m_options;
    qreal m_opacity = 1.0;
    theme::CastShadow* m_glow = nullptr; // made when the button first glows
    TooltipBubble* m_tooltip = nullptr;
};

// A square icon-only ghost button.
class GhostIconButton final : public GhostButton {
    Q_OBJECT
public:
    struct Options {
        Glyph icon = 0;
        std::function<void()> onTap;
        qreal size = 28;
        std::optional<qreal> iconSize;
        QString tooltip;
        bool swallowTaps = false;
    };
    explicit GhostIconButton(Options options, QWidget* parent = nullptr);
};

// The main action of a screen: the filled look with a 13 px icon.
class PrimaryButton final : public GhostButton {
    Q_OBJECT
public:
    struct Options {
        std::optional<Glyph> icon;
        QString label;
        std::function<void()> onTap;
        qreal height = 30;
    };
    explicit PrimaryButton(Options options, QWidget* parent = nullptr);
};

} // namespace tesra::widgets
