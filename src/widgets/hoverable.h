#pragma once

#include <QWidget>

#include <functional>

namespace tesra::widgets {

// The pointer and keyboard behaviour every clickable control shares: a hovered flag, a click that runs the
// handler when released inside, and, for keyboard-reachable controls, Tab focus with activation by Enter,
// numpad Enter or Space on key press (repeats included). Without a handler the control is disabled: it takes
// no focus, shows no click cursor and lets clicks pass to what lies below, but still tracks the pointer so
// subclasses can keep their hover look.
class Hoverable : public QWidget {
    Q_OBJECT
public:
    explicit Hoverable(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] bool hasHandler() const { return bool(m_onTap); }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    // The visible focus ring: on only when focus arrived from the keyboard, never for pointer focus.
    [[nodiscard]] bool focusHighlight() const { return m_focusHighlight; }
    // Keeps clicks on this control away from enclosing click handlers (result rows). A press the control
    // accepts never reaches its parents, so this only records the intent for enclosing drag sources.
    void setSwallowTaps(bool swallow) { m_swallowTaps = swallow; }
    [[nodiscard]] bool swallowTaps() const { return m_swallowTaps; }
    // Takes part in Tab traversal and keyboard activation while a handler is set.
    void setKeyboardActivation(bool on);
    // Runs the handler, if there is one.
    void tap();

signals:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Called when the handler comes or goes, for subclasses whose look depends on being enabled.
    virtual void handlerChanged() {}

private:
    void updateInteraction();
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focusHighlight = false;
    bool m_swallowTaps = false;
    bool m_keyboard = true;
};

} // namespace tesra::widgets
