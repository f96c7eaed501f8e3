#pragma once

#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace tesra::screenshots {

// Set by `--list`: every picture is named on its own line and none is drawn, so a check can compare the names
// with the committed set without the cost of rendering it.
inline bool& listingOnly() {
    static bool only = false;
    return only;
}

// Writes `widget` to `file` as a PNG and says so; while listing, only prints the file's name.
inline bool writeShot(QWidget& widget, const QString& file) {
    if (listingOnly()) {
        std::printf("%s\n", qPrintable(QFileInfo(file).fileName()));
        return true;
    }
    const bool ok = widget.grab().save(file, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace tesra::screenshots
