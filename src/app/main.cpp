// Program entry of the Tesra desktop application.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesra"));
    QApplication::setApplicationVersion(QStringLiteral(TESRA_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tesra"));
    window.resize(460, 560);
    window.setCentralWidget(new QLabel(QStringLiteral("Tesra"), &window));
    window.show();
    return QApplication::exec();
}
