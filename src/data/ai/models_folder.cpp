/*
 * Measures and clears one folder on disk. bytes() and empty() both size subfolders with treeBytes,
 * and empty() then hands each one to removeTree. empty() checks neither the path nor its name, so
 * a caller has to ask isSafeToEmpty first.
 */
#include "data/ai/models_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tesra::ai {
namespace {

// Hidden and system entries have to be listed too: one missed dotfile would keep its folder from
// being removed.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Without QDirIterator::FollowSymlinks the walk never descends into a linked folder; linked files are skipped
// so a link cannot charge the size of something elsewhere.
qint64 treeBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, kEverything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink() && info.isFile()) total += info.size();
    }
    return total;
}

// Removes a link as a link: QFileInfo::isDir follows links, so ask isSymLink first.
void removeTree(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    // Children go first because rmdir only takes an empty folder; an entry that cannot be deleted
    // keeps its parents in place.
    for (const QFileInfo& entry : QDir(path).entryInfoList(kEverything))
        removeTree(entry.filePath());
    QDir().rmdir(path);
}

} // namespace

qint64 ModelsFolder::bytes() const {
    const QFileInfo info(m_path);
    if (m_path.isEmpty() || info.isSymLink() || !info.isDir()) return 0;
    return treeBytes(m_path);
}

bool ModelsFolder::isSafeToEmpty(bool anyParent) const {
    const QFileInfo info(m_path);
    if (!QDir::isAbsolutePath(m_path) || info.isSymLink() || !info.isDir()) return false;
    const QStringList segments = m_path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty() || segments.last() != QLatin1String("models")) return false;
    if (anyParent) return true;
    // The size check keeps the index in range: "/models" has a single segment and is refused here.
    return segments.size() >= 2 && segments[segments.size() - 2] == QLatin1String("tesra-kestle");
}

qint64 ModelsFolder::empty() const {
    qint64 total = 0;
    for (const QFileInfo& entry : QDir(m_path).entryInfoList(kEverything)) {
        const QString name = entry.fileName();
        // The names are compared at the top level only; a file of the same name deeper down goes
        // with its folder.
        if (name == QLatin1String(kUserRules) || name == QLatin1String(kTaxonomy) || entry.isSymLink()) continue;
        if (entry.isFile()) {
            total += entry.size();
            QFile::remove(entry.filePath());
        } else if (entry.isDir()) {
            // Measured before the removal, so the total also counts files whose deletion then
            // fails.
            total += treeBytes(entry.filePath());
            removeTree(entry.filePath());
        }
    }
    return total;
}

} // namespace tesra::ai
