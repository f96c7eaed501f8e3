#pragma once

#include "widgets/confirm_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tesra::ui {

// Where the account screens open pages and dialogs over themselves: a page fills the window, a dialog sits
// centred over a scrim. The shell window's navigator implements it.
class Navigator {
public:
    virtual ~Navigator() = default;
    virtual void pushPage(QWidget* page) = 0;
    virtual void pushDialog(QWidget* dialog) = 0;
    // Takes `route` off, wherever it lies, and deletes it later; nothing when it is not shown.
    virtual void remove(QWidget* route) = 0;
};

// Completes once `route` has been destroyed.
[[nodiscard]] QCoro::Task<void> untilDestroyed(QObject* route);

// Shows the dialog `make` builds on `navigator` and answers whether the dialog called its yes; its no, a click on
// the scrim and the dialog's removal for any other reason answer false.
using DialogMaker = std::function<QWidget*(std::function<void()> yes, std::function<void()> no)>;
[[nodiscard]] QCoro::Task<bool> askWith(Navigator& navigator, DialogMaker make);

// Shows a confirmation on `navigator` and answers whether its confirm button was pressed; its cancel button, a
// click on the scrim and the dialog's removal for any other reason answer false.
[[nodiscard]] QCoro::Task<bool> ask(Navigator& navigator, widgets::ConfirmDialog::Options options);

} // namespace tesra::ui
