#pragma once

#include "ui/onboarding/navigator.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tesra::app {

// Pages and dialogs opened over the window's surface, last on top: a page fills the window, a dialog sits
// centred on a scrim. The shell's Escape closes the top one first.
class ShellNavigator final : public QWidget, public ui::Navigator {
    Q_OBJECT
public:
    static constexpr int kDialogMargin = 20;

    explicit ShellNavigator(QWidget* window);

    // Takes `route` and shows it on top.
    void pushPage(QWidget* route) override;
    void pushDialog(QWidget* dialog) override;
    [[nodiscard]] bool canPop() const { return !m_routes.isEmpty(); }
    // The routes open now; one deleted from outside no longer counts.
    [[nodiscard]] int depth() const;
    // Closes the top route.
    void pop();
    void popAll();
    // Closes `route` wherever it stands; nothing when it is not open.
    void close(QWidget* route);
    void remove(QWidget* route) override { close(route); }
    [[nodiscard]] QWidget* top() const;

signals:
    void routesChanged();
    // `route` was closed through the navigator; it is deleted soon after.
    void routeClosed(QWidget* route);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Route {
        QPointer<QWidget> widget;
        bool dialog = false;
    };
    void push(QWidget* route, bool dialog);
    void placeAll();
    void sync();

    QList<Route> m_routes;
};

} // namespace tesra::app
