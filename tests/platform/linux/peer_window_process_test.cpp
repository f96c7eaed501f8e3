// The body of the second X client that peer_window.h starts; skipped in a normal run.
#include "peer_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tesra::test {
namespace {

void say(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class KeyReporter final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            say(QStringLiteral("key:") + QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()).toString());
        return QObject::eventFilter(watched, event);
    }
};

// Whether the X server's keyboard focus, which typed keys follow, is on `window`. Qt can call the window active
// before the server has moved the focus to it; keys another client sends in between go elsewhere and are lost.
bool hasServerFocus(const QWidget& window) {
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply && reply->focus == window.winId();
}

TEST(PeerWindowProcess, Serve) {
    if (qEnvironmentVariableIsEmpty(kPeerWindowEnv)) GTEST_SKIP() << "runs only as another test's peer";
    // Before the first window: Qt takes WM_CLASS's class from the application name.
    QCoreApplication::setApplicationName(qEnvironmentVariable(kPeerClassEnv, QString::fromLatin1(kPeerClass)));
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("tesra peer"));
    field.resize(300, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
    // Focus moves between X clients asynchronously: tests wait for these before typing into a field that is
    // getting the focus back.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                     [](QWindow* window) { say(window ? QStringLiteral("focus:in") : QStringLiteral("focus:out")); });
    // Every key the field gets, so a failure tells keys that never came from a paste that brought nothing.
    KeyReporter keys;
    field.installEventFilter(&keys);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus() && field.isActiveWindow() && hasServerFocus(field); },
                                kX11WaitMs));
    say(QStringLiteral("ready"));
    // The parent kills us; this only ends an orphan, long after any test's waits.
    QTimer::singleShot(10 * kX11WaitMs, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace
} // namespace tesra::test
