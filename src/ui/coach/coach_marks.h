#pragma once

#include "widgets/learn_more.h"

#include <QPointer>
#include <QWidget>

class QKeyEvent;

#include <functional>
#include <optional>

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

class CoachTargets;
class CoachCallout;

// One stop of the guided tour: the control it points at (by key), its title and text, and its help topic.
struct CoachStep {
    QString target;
    QString title;
    QString body;
    std::optional<QString> helpTopic; // none: the tour's default topic
};

// The guided tour over a whole window: a dark scrim with a rounded hole and an accent ring around the current
// step's control, and a callout card beside it with the title, text, step dots, "Learn more", "Skip" and
// "Next" ("Got it" on the last step). The scrim takes every click, also through the hole; only the callout's
// controls react. It calls `onDone` after the last step, on "Skip" and on Escape. The window hands it the keys
// while it shows (takeKey), so the tour is walked by keyboard as by mouse.
class CoachMarks final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCalloutWidth = 280;
    static constexpr qreal kCalloutHeight = 196; // assumed for placement; the card is as tall as its content
    static constexpr qreal kMargin = 12;
    static constexpr qreal kHoleGrow = 5;

    struct Options {
        QList<CoachStep> steps; // at least one
        std::function<void()> onDone;
        QString defaultTopic;
        widgets::HelpLinks links;
    };

    // Covers `window` (its parent) and stays on top of it. A control registered for the current step later
    // (a list filled after the tour began) gets its hole at once.
    CoachMarks(Options options, const CoachTargets& targets, QWidget* window);
    ~CoachMarks() override;

    [[nodiscard]] int index() const { return m_index; }
    // The tour's keys: Enter, Space and Right step forward as "Next" does (ending the tour on the last step), Left
    // steps back, Escape ends the tour as "Skip" does. True when the key was one of them; a held key's repeats
    // are taken without effect, so holding Right does not rush through the steps.
    bool takeKey(const QKeyEvent* event);
    [[nodiscard]] const QList<CoachStep>& steps() const { return m_options.steps; }
    // A new step list for the tour under way (a step came or went with a preference); the current step stays
    // where it was, or moves to the new last step.
    void setSteps(QList<CoachStep> steps);
    // The current step's control in overlay coordinates, grown by 5 px; none while it is not on screen.
    [[nodiscard]] std::optional<QRectF> targetRect() const;
    [[nodiscard]] QWidget* callout() const;
    // Where the callout's top-left corner goes in an overlay of `overlay` size: centred without a target, else
    // below it, or above it when a card `calloutHeight` tall would run past the bottom.
    [[nodiscard]] static QPointF calloutOrigin(QSizeF overlay, std::optional<QRectF> target,
                                               qreal calloutHeight = kCalloutHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void next();
    void back();
    void showStep();
    void relayout();
    void watchTarget();

    [[nodiscard]] QWidget* currentTarget() const;

    Options m_options;
    QPointer<const CoachTargets> m_targets; // the window's; it may go before the overlay does
    int m_index = 0;
    CoachCallout* m_callout;
    QPointer<QWidget> m_watched;
};

} // namespace tesra::ui
