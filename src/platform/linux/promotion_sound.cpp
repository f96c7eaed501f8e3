/*
 * Looks for the sound file under the given roots and hands it to a command-line player found on
 * the PATH. Both searches run anew at each play(), so a player installed meanwhile is picked up.
 */
#include "platform/linux/promotion_sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tesra::platform::linux_host {

QStringList defaultSoundRoots() {
    const QString appDir = QCoreApplication::applicationDirPath();
    return {appDir, appDir + QStringLiteral("/../share/tesra")};
}

PromotionSound::PromotionSound(QStringList searchRoots) : m_roots(std::move(searchRoots)) {}

QString PromotionSound::assetPath() const {
    for (const QString& root : m_roots) {
        // Earlier roots win, and a folder of that name does not count as the asset.
        const QFileInfo asset(root + u'/' + QString::fromLatin1(kAsset));
        if (asset.isFile()) return asset.absoluteFilePath();
    }
    return {};
}

bool PromotionSound::play() const {
    const QString asset = assetPath();
    if (asset.isEmpty()) return false;
    // The first player installed decides the result: if paplay is found but fails to start, the
    // answer is false and pw-play is not tried.
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (program.isEmpty()) continue;
        // The path is one argument of its own: no shell ever sees it.
        return QProcess::startDetached(program, {asset});
    }
    return false;
}

} // namespace tesra::platform::linux_host
