/*
 * Builds one table of the typefaces compiled into the program and hands each entry to Qt's font
 * database. The table is made on the first request and shared afterwards. Registration walks it
 * once and remembers the outcome.
 */
#include "theme/embedded_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace tesra::theme {

namespace {
Q_LOGGING_CATEGORY(lcFonts, "tesra.fonts")

QList<EmbeddedFont> buildTable() {
    QList<EmbeddedFont> fonts;
    const QList<std::pair<int, QString>> weights = {{400, QStringLiteral("Regular")},
                                                    {500, QStringLiteral("Medium")},
                                                    {600, QStringLiteral("SemiBold")},
                                                    {700, QStringLiteral("Bold")}};
    for (const auto& [family, stem] : {std::pair{kSansFamily, QStringLiteral("StackSansText")},
                                       std::pair{kHeadlineFamily, QStringLiteral("StackSansHeadline")}}) {
        // Style names complete the file name: family stem StackSansText at weight 500 gives
        // ":/fonts/StackSansText-Medium.ttf", so the resource files must keep this pattern.
        for (const auto& [weight, style] : weights)
            fonts.append({family, weight, QStringLiteral(":/fonts/%1-%2.ttf").arg(stem, style)});
    }
    fonts.append({kIconFamily, 400, iconFontResource()});
    return fonts;
}
} // namespace

const QList<EmbeddedFont>& embeddedFonts() {
    static const QList<EmbeddedFont> table = buildTable();
    return table;
}

QString iconFontResource() { return QStringLiteral(":/fonts/lucide.ttf"); }

bool registerEmbeddedFonts() {
    Q_ASSERT(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    // The static initializer runs once, so a failed registration is not retried and later calls
    // return the same false.
    static const bool ok = [] {
        bool all = true;
        for (const auto& font : embeddedFonts()) {
            // A negative id means Qt refused the file; the loop goes on so the remaining fonts
            // still load.
            if (QFontDatabase::addApplicationFont(font.resource) < 0) {
                qCWarning(lcFonts) << "could not register" << font.resource;
                all = false;
            }
        }
        return all;
    }();
    return ok;
}

} // namespace tesra::theme
