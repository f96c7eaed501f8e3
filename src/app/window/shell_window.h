#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tesra::theme {
class TesraTheme;
}

namespace tesra::app {

class ShellNavigator;

// The application's one window: frameless, above other windows, without a task bar entry, in the colour set's
// background. It shows one surface at a time, with the navigator's pages and dialogs over it, and reports
// focus, blur and every key its surface leaves unhandled.
class ShellWindow final : public QWidget {
    Q_OBJECT
public:
    // The size the window is prepared at, before the shell decides what to show.
    static constexpr QSize kStartSize{460, 560};

    // `translucent` makes the window with an alpha channel, for a desktop that composites: a surface may then
    // leave parts of it clear (setBackdrop). It is fixed for the window's life.
    explicit ShellWindow(bool translucent = false, QWidget* parent = nullptr);
    ~ShellWindow() override;

    [[nodiscard]] bool translucent() const;
    // Whether the window paints the colour set's background under its surface (the default). A translucent
    // window without it shows what lies behind wherever the surface paints nothing (the shadow margin around the
    // settings panel); an opaque one always paints it.
    void setBackdrop(bool painted);
    [[nodiscard]] bool backdrop() const { return m_backdrop || !translucent(); }

    [[nodiscard]] theme::TesraTheme& theme() const { return *m_theme; }
    [[nodiscard]] ShellNavigator& navigator() const { return *m_navigator; }

    // Shows `surface` (made a child of the window) in place of the current one, which is only hidden: the shell
    // keeps the picker across surfaces and deletes the others itself.
    void setSurface(QWidget* surface);
    [[nodiscard]] QWidget* surface() const { return m_surface; }

    // Changing the window's flags makes the windowing system create it anew; a shown window is shown again.
    void setAlwaysOnTop(bool onTop);
    [[nodiscard]] bool alwaysOnTop() const;

    std::function<void()> onFocus;
    std::function<void()> onBlur;
    // True when the key was used.
    std::function<bool(QKeyEvent* event)> onKey;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    theme::TesraTheme* m_theme;
    ShellNavigator* m_navigator;
    QPointer<QWidget> m_surface;
    bool m_backdrop = true;
};

} // namespace tesra::app
