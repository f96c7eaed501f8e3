// Test entry point shared by every test binary: one QApplication on the offscreen platform (unless the
// runner chose another) with the embedded typefaces registered, and a private HOME, XDG_RUNTIME_DIR and TMPDIR,
// so no test touches real user data.
#include "theme/embedded_fonts.h"
#include "util/threads/global_pool.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tesra-test-XXXXXX"));
    if (!scratch.isValid()) return 2;
    const QString root = scratch.path();
    for (const char* sub : {"home", "run", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The keyring wrapper starts its own session with its own runtime folder; keep that one.
    if (qEnvironmentVariableIsEmpty("TESRA_IN_KEYRING")) {
        qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toLocal8Bit());
    }
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toLocal8Bit());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
    qunsetenv("TESRA_DATA_DIR");
    qunsetenv("TESRA_SEARCH_TUNING");

    int result = 0;
    {
        QApplication app(argc, argv);
        if (!tesra::theme::registerEmbeddedFonts()) return 2;
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The application waited for the global pool's jobs; static objects they used are destroyed after this.
    tesra::threads::globalPoolDrained();
    return result;
}
