#include "ui/onboarding/navigator.h"

#include "util/coro/one_answer.h"

#include <QCoroSignal>

#include <memory>

namespace tesra::ui {

namespace {

// Outlives the route it watches: an awaited signal is delivered queued, which a dying sender would drop.
class Gone final : public QObject {
    Q_OBJECT
signals:
    void gone();
};

} // namespace

QCoro::Task<void> untilDestroyed(QObject* route) {
    auto watch = std::make_unique<Gone>();
    Gone* raw = watch.get();
    QObject::connect(route, &QObject::destroyed, raw, [raw] { emit raw->gone(); });
    co_await qCoro(raw, &Gone::gone);
}

QCoro::Task<bool> askWith(Navigator& navigator, DialogMaker make) {
    // The first answer counts: the dialog's own, or a no when it goes without one.
    auto answer = std::make_unique<OneAnswer>();
    OneAnswer* raw = answer.get();
    QWidget* dialog = make([raw] { raw->give(true); }, [raw] { raw->give(false); });
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->give(false); });
    QPointer<QWidget> shown(dialog);
    navigator.pushDialog(dialog);
    const bool yes = co_await raw->answer();
    if (shown) navigator.remove(shown);
    co_return yes;
}

QCoro::Task<bool> ask(Navigator& navigator, widgets::ConfirmDialog::Options options) {
    DialogMaker make = [options = std::move(options)](auto yes, auto no) mutable {
        options.onConfirm = std::move(yes);
        options.onCancel = std::move(no);
        return new widgets::ConfirmDialog(std::move(options));
    };
    co_return co_await askWith(navigator, std::move(make));
}

} // namespace tesra::ui

#include "navigator.moc"
