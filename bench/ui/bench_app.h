#pragma once

#include "theme/embedded_fonts.h"

#include <QApplication>

namespace tesra::bench {

// The one application of the UI benchmarks, on the offscreen platform unless another is chosen, with the
// embedded typefaces registered.
inline QApplication& uiApp() {
    static int argc = 1;
    static char name[] = "ui_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing it down after the font database's own statics crashes at exit.
    static auto* application = new QApplication(argc, argv);
    static const bool fonts = theme::registerEmbeddedFonts();
    Q_UNUSED(fonts);
    return *application;
}

} // namespace tesra::bench
