#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::app {

// The floating notice at the bottom of the window: the text in 13 pt on `surfaceRaised` with a 1 px border,
// radius 18, 12 px from every edge, no shadow. It goes by itself after the usual four seconds; a newer notice
// takes its place.
class Snack final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 4000;
    static constexpr int kMargin = 12;

    Snack(QWidget* window, TimerSource& timers);
    ~Snack() override;

    void show(const QString& text);
    [[nodiscard]] QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    TimerSource& m_timers;
    widgets::TextLabel* m_text;
    std::unique_ptr<TimerHandle> m_hide;
};

} // namespace tesra::app
