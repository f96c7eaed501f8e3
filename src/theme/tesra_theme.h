#pragma once

#include "theme/tesra_colors.h"
#include "theme/text_style.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace tesra::theme {

// Sent to every widget below a theme's root when its colour set changes, so widgets that keep colours outside
// of painting (shadow effects, palettes of stock children) can refresh them in place.
class ThemeChangeEvent final : public QEvent {
public:
    ThemeChangeEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

// The theme provider: it sits on a root widget and carries the active colour set to every widget below it. Custom
// painted widgets read `of(this)` while painting; stock controls get the palette and style sheet of the set.
class TesraTheme final : public QObject {
    Q_OBJECT
public:
    explicit TesraTheme(QWidget* root, const TesraColors& colors = TesraColors::light());

    [[nodiscard]] const TesraColors& colors() const { return *m_colors; }
    [[nodiscard]] QWidget* root() const;
    // Installs another set. Sets are compared by identity: installing the active set again notifies nobody.
    // With `crossFade`, a picture of the old look fades out over the new one, so a switch of appearance while
    // the window is open does not flash.
    void setColors(const TesraColors& colors, bool crossFade = false);

    static constexpr int kCrossFadeMs = 200;

    // The set of the nearest provider above `widget` (the widget itself included). A widget outside every
    // provider is a programming error, so the lookup throws std::logic_error rather than guessing a set.
    [[nodiscard]] static const TesraColors& of(const QWidget* widget);
    [[nodiscard]] static TesraTheme* providerOf(const QWidget* widget);
    // Like `of`, but answers the light set for a widget not placed under a provider yet, so a control that is
    // painted or measured before it is parented does not fail.
    [[nodiscard]] static const TesraColors& lookup(const QWidget* widget);
    // The application never uses the mobile layout; the answer is false everywhere, also without a provider.
    [[nodiscard]] static bool isMobileOf(const QWidget* widget);

    [[nodiscard]] static TextStyle sans(qreal size, std::optional<QColor> color = {}, std::optional<qreal> height = {},
                                        int weight = 400);
    [[nodiscard]] static TextStyle mono(qreal size, std::optional<QColor> color = {}, std::optional<qreal> height = {},
                                        std::optional<qreal> letterSpacing = {}, int weight = 400);
    [[nodiscard]] static TextStyle kicker(QColor color, qreal size = 10);
    [[nodiscard]] static TextStyle headline(QColor color, qreal size, std::optional<qreal> height = {},
                                            std::optional<qreal> letterSpacing = {}, int weight = 700);
    [[nodiscard]] static TextStyle label(QColor color);

signals:
    void colorsChanged(const tesra::theme::TesraColors& colors);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyToRoot();
    void startCrossFade();

    QPointer<QWidget> m_root;
    const TesraColors* m_colors;
};

} // namespace tesra::theme
