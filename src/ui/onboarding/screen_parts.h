#pragma once

#include "theme/tesra_colors.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace tesra::ui {

// The sentence of a failure as the account screens show it: an account or share failure's own sentence, any
// other failure's message.
[[nodiscard]] QString failureText(const std::exception_ptr& failure);

// How an awaited call of a screen's action ended.
template <typename T>
struct Attempted {
    bool gone = false;          // the screen closed meanwhile: the action stops without touching it
    std::exception_ptr failure; // what the call threw
    std::optional<T> value;     // what it answered
};
struct Nothing {};

// Awaits `call` and catches what it throws; `gone` tells whether `screen` was destroyed or `open` cleared by
// the time it ended, so a late answer changes nothing.
template <typename T>
[[nodiscard]] QCoro::Task<Attempted<T>> attempt(QPointer<QObject> screen, const bool& open, QCoro::Task<T> call) {
    Attempted<T> out;
    try {
        out.value.emplace(co_await std::move(call));
    } catch (...) {
        out.failure = std::current_exception();
    }
    out.gone = !screen || !open;
    co_return out;
}
[[nodiscard]] QCoro::Task<Attempted<Nothing>> attempt(QPointer<QObject> screen, const bool& open,
                                                      QCoro::Task<void> call);

// A button of an account screen that runs an action: while `busy` it refuses presses, and the filled look shows
// a small spinner before its label. Clearing busy gives the action back.
class ActionButton final : public widgets::GhostButton {
    Q_OBJECT
public:
    ActionButton(const QString& label, widgets::GhostStyle style, qreal height, std::function<void()> action,
                 QWidget* parent = nullptr);

    void setBusy(bool busy);
    // A button shown but refused for a reason other than busy ("Continue" before the kit was saved).
    void setAllowed(bool allowed);
    [[nodiscard]] bool busy() const { return m_busy; }

private:
    void refresh();

    std::function<void()> m_action;
    bool m_busy = false;
    bool m_allowed = true;
};

// A line of text in one colour of the active set, hidden while empty.
class MessageLine final : public widgets::TextLabel {
    Q_OBJECT
public:
    MessageLine(qreal size, theme::ColorFn color, QWidget* parent = nullptr);
    // Shows `text` in `color`, or hides the line for an empty text.
    void show(const QString& text, theme::ColorFn color);
    void show(const QString& text);

private:
    qreal m_size;
    theme::ColorFn m_color;
};

// A filled single-line input of the account screens whose hint is its label; `hidden` shows a bullet for each
// character and offers no predictions; `mono` uses the monospaced face.
[[nodiscard]] QLineEdit* accountField(const QString& hint, bool hidden, bool mono, QWidget* parent);

} // namespace tesra::ui

namespace tesra::ui {

// A rounded box in colours of the active set: the background of cards, code boxes and banners.
class TintBox : public QWidget {
    Q_OBJECT
public:
    TintBox(theme::ColorFn fill, std::optional<theme::ColorFn> edge, qreal radius, QWidget* parent = nullptr);
    void setColors(theme::ColorFn fill, std::optional<theme::ColorFn> edge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    theme::ColorFn m_fill;
    std::optional<theme::ColorFn> m_edge;
    qreal m_radius;
};

// Selectable plain text whose colour follows the active set (a plain QLabel keeps the colour of its palette).
class SelectableText final : public QLabel {
    Q_OBJECT
public:
    SelectableText(const QString& text, const QFont& font, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Selectable text in the monospaced face, wrapped: codes, links and the recovery kit.
[[nodiscard]] QWidget* selectableMono(const QString& text, qreal size, QWidget* parent);

// A thin line with "or" in its middle, between two ways to do the same thing.
[[nodiscard]] QWidget* orDivider(QWidget* parent);

// A progress spinner in the accent colour, turning while it is shown.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
};

} // namespace tesra::ui
