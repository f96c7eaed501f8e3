#include "ui/onboarding/navigator.h"

#include "theme/tesra_theme.h"

#include <QCoroSignal>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>

namespace tesra::ui {

StackNavigator::StackNavigator(QWidget* parent) : QWidget(parent) {}

// The routes die with the navigator; their last words must not lay out a navigator half torn down.
StackNavigator::~StackNavigator() {
    // Removed routes still waiting for their deletion are children too.
    for (QObject* child : children())
        disconnect(child, nullptr, this, nullptr);
}

void StackNavigator::pushPage(QWidget* page) { push(page, false); }
void StackNavigator::pushDialog(QWidget* dialog) { push(dialog, true); }

void StackNavigator::push(QWidget* route, bool dialog) {
    route->setParent(this);
    route->installEventFilter(this);
    m_routes.append({route, dialog});
    connect(route, &QObject::destroyed, this, [this] {
        m_routes.removeIf([](const Route& r) { return r.widget.isNull(); });
        place();
    });
    route->show();
    place();
    if (dialog) route->setFocus(Qt::OtherFocusReason);
}

void StackNavigator::remove(QWidget* route) {
    const auto count = m_routes.removeIf([route](const Route& r) { return r.widget == route; });
    if (count == 0) return;
    route->hide();
    route->deleteLater();
    place();
}

QWidget* StackNavigator::top() const { return m_routes.isEmpty() ? nullptr : m_routes.last().widget.data(); }

void StackNavigator::place() {
    for (const Route& r : std::as_const(m_routes)) {
        if (!r.widget) continue;
        if (r.dialog) {
            const QSize want = r.widget->sizeHint().boundedTo(size() - QSize(40, 40));
            const int height = r.widget->hasHeightForWidth() ? r.widget->heightForWidth(want.width()) : want.height();
            r.widget->setGeometry(QRect(QPoint(0, 0), QSize(want.width(), std::min(height, this->height() - 40)))
                                      .translated((width() - want.width()) / 2,
                                                  (this->height() - std::min(height, this->height() - 40)) / 2));
        } else {
            r.widget->setGeometry(rect());
        }
        r.widget->raise();
    }
    update();
}

bool StackNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        for (const Route& r : std::as_const(m_routes)) {
            if (r.widget == watched && r.dialog) place();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StackNavigator::paintEvent(QPaintEvent*) {
    // The scrim lies under the top route when that is a dialog.
    if (m_routes.isEmpty() || !m_routes.last().dialog) return;
    QPainter p(this);
    p.fillRect(rect(), theme::TesraTheme::lookup(this).scrim);
}

void StackNavigator::resizeEvent(QResizeEvent*) { place(); }

void StackNavigator::mousePressEvent(QMouseEvent* event) {
    if (!m_routes.isEmpty() && m_routes.last().dialog && m_routes.last().widget) {
        remove(m_routes.last().widget);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

namespace {

// Carries one answer out of a dialog's callbacks; the first answer wins.
class Answer final : public QObject {
    Q_OBJECT
public:
    void give(bool yes) {
        if (m_given) return;
        m_given = true;
        emit given(yes);
    }
signals:
    void given(bool yes);

private:
    bool m_given = false;
};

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
    auto answer = std::make_unique<Answer>();
    Answer* raw = answer.get();
    QWidget* dialog = make([raw] { raw->give(true); }, [raw] { raw->give(false); });
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->give(false); });
    QPointer<QWidget> shown(dialog);
    navigator.pushDialog(dialog);
    const bool yes = co_await qCoro(raw, &Answer::given);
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
