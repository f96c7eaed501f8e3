// The body of the text field peer that field_peer.h starts; skipped in a normal run.
#include "field_peer.h"

#include <QApplication>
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

// Where the field draws its caret, on the screen in device pixels (what the X server and the accessibility bus
// count in).
void reportCaret(const QLineEdit& field) {
    const QRect local = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const qreal ratio = field.devicePixelRatioF();
    const QPoint global = field.mapToGlobal(local.topLeft());
    say(QStringLiteral("caret:%1,%2,%3,%4")
            .arg(qRound(global.x() * ratio))
            .arg(qRound(global.y() * ratio))
            .arg(qRound(local.width() * ratio))
            .arg(qRound(local.height() * ratio)));
}

TEST(FieldPeerProcess, Serve) {
    if (qEnvironmentVariableIsEmpty(kFieldPeerEnv)) GTEST_SKIP() << "runs only as another test's peer";
    QLineEdit field;
    field.setWindowTitle(QString::fromLatin1(kFieldPeerTitle));
    if (qEnvironmentVariableIsSet("TESRA_FIELD_PEER_PASSWORD")) field.setEchoMode(QLineEdit::Password);
    field.setText(qEnvironmentVariable("TESRA_FIELD_PEER_TEXT"));
    // The field's own height: its caret then spans the line the accessibility bus reports.
    field.resize(420, field.sizeHint().height());
    const QStringList select = qEnvironmentVariable("TESRA_FIELD_PEER_SELECT").split(u',');
    const int length = select.value(1).toInt();
    if (length > 0)
        field.setSelection(select.value(0).toInt(), length);
    else
        field.setCursorPosition(qEnvironmentVariable("TESRA_FIELD_PEER_CARET").toInt());
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.hasFocus() && field.isActiveWindow(); }, kX11WaitMs));
    // The window manager may still move the window once it is shown: the caret is reported again whenever it moves.
    QTimer moves;
    QPoint lastGlobal(-1, -1);
    QObject::connect(&moves, &QTimer::timeout, [&] {
        const QPoint now = field.mapToGlobal(QPoint(0, 0));
        if (now == lastGlobal) return;
        lastGlobal = now;
        reportCaret(field);
    });
    moves.start(50);
    reportCaret(field);
    say(QStringLiteral("ready"));
    // The parent kills us; this only ends an orphan, long after any test's waits.
    QTimer::singleShot(10 * kX11WaitMs, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

} // namespace
} // namespace tesra::test
