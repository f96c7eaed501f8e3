// The body of the second X client that peer_window.h starts; skipped in a normal run.
#include "peer_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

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

TEST(PeerWindowProcess, Serve) {
    if (qEnvironmentVariableIsEmpty(kPeerWindowEnv)) GTEST_SKIP() << "runs only as another test's peer";
    // Before the first window: Qt takes WM_CLASS's class from the application name.
    QCoreApplication::setApplicationName(QString::fromLatin1(kPeerClass));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus() && field.isActiveWindow(); }, 10'000));
    say(QStringLiteral("ready"));
    // The parent kills us; this only ends an orphan.
    QTimer::singleShot(60'000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace
} // namespace tesra::test
