#include "theme/shadows.h"

#include "theme/tesra_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QWidget>

namespace tesra::theme {

namespace Shadows {

Shadow card(const TesraColors& c) {
    return Shadow{.color = c.shadowCard, .offset = {0, 10}, .blur = c.isDark ? 24.0 : 30.0};
}

Shadow window(const TesraColors& c) {
    return Shadow{.color = c.shadowWindow, .offset = {0, 24}, .blur = c.isDark ? 90.0 : 60.0};
}

Shadow selected(const TesraColors& c) { return Shadow{.color = c.shadowSelected, .offset = {0, 6}, .blur = 18}; }

} // namespace Shadows

namespace {

class ShadowBinder final : public QObject {
public:
    ShadowBinder(QWidget* widget, QGraphicsDropShadowEffect* effect, ShadowPreset preset)
        : QObject(widget), m_widget(widget), m_effect(effect), m_preset(std::move(preset)) {
        widget->installEventFilter(this);
        refresh();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
                                    event->type() == ThemeChangeEvent::eventType()))
            refresh();
        return false;
    }

private:
    void refresh() {
        auto* theme = TesraTheme::providerOf(m_widget);
        if (!theme || !m_effect) return;
        const Shadow s = m_preset(theme->colors());
        m_effect->setColor(s.color);
        m_effect->setOffset(s.offset);
        m_effect->setBlurRadius(s.blur);
    }

    QWidget* m_widget;
    QPointer<QGraphicsDropShadowEffect> m_effect;
    ShadowPreset m_preset;
};

} // namespace

void attachShadow(QWidget* widget, ShadowPreset preset) {
    auto* effect = new QGraphicsDropShadowEffect(widget);
    widget->setGraphicsEffect(effect);
    new ShadowBinder(widget, effect, std::move(preset));
}

} // namespace tesra::theme
