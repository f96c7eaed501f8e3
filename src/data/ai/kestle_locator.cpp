/*
 * Finds the kestle program by testing a short list of paths built from one folder: forRunningApp
 * chooses the folder, and locate gives the first path that is a file.
 */
#include "data/ai/kestle_locator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

namespace tesra::ai {
namespace {

#ifdef NDEBUG
constexpr bool kDevelopmentBuild = false;
#else
constexpr bool kDevelopmentBuild = true;
#endif

// With levels 2, /a/b/c gives /a/b/c/../../target/release/kestle, which is
// /a/target/release/kestle.
QString upAndIntoRelease(const QString& folder, int levels) {
    QStringList parts{folder};
    for (int i = 0; i < levels; ++i)
        parts << QStringLiteral("..");
    parts << QStringLiteral("target") << QStringLiteral("release") << QStringLiteral("kestle");
    return parts.join(u'/');
}

} // namespace

KestleLocator KestleLocator::forRunningApp() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // An app started through a symlink must search its real folder, not the link's.
    // canonicalFilePath is empty when the file does not exist, hence the fallback.
    const QString resolved = exe.canonicalFilePath().isEmpty() ? exe.absoluteFilePath() : exe.canonicalFilePath();
    return KestleLocator{.folder = QFileInfo(resolved).absolutePath(), .developmentFallbacks = kDevelopmentBuild};
}

std::optional<QString> KestleLocator::locate() const {
    QStringList candidates{folder + QStringLiteral("/kestle")};
    if (developmentFallbacks) candidates << upAndIntoRelease(folder, 6) << upAndIntoRelease(folder, 9);
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile()) return file.absoluteFilePath();
    }
    return std::nullopt;
}

} // namespace tesra::ai
