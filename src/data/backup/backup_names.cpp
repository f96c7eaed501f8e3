/*
 * Builds and recognises the names of backups and export folders, and words times and run
 * summaries. stamp() writes the date part that isStamp() checks, so a change to one needs the same
 * change in the other.
 */
#include "data/backup/backup_names.h"

#include "util/text/counted.h"

namespace tesra::backup {

namespace {

constexpr QStringView kBackupPrefix = u"tesra-backup-";
constexpr QStringView kBackupExtension = u".tesravault";

bool isDigits(QStringView text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// "YYYYMMDD-HHMM" with ASCII digits only.
bool isStamp(QStringView text) {
    // The size test comes first because the slices need all 13 characters. Only the shape counts:
    // "99999999-9999" passes.
    return text.size() == 13 && isDigits(text.first(8)) && text[8] == u'-' && isDigits(text.sliced(9));
}

QString stamp(const QDateTime& local) { return local.toString(QStringLiteral("yyyyMMdd-HHmm")); }

} // namespace

QString backupFileName(const QDateTime& local) {
    return kBackupPrefix.toString() + stamp(local) + kBackupExtension.toString();
}

QString exportFolderName(const QDateTime& local) { return QStringLiteral("tesra-export-") + stamp(local); }

bool isBackupFileName(QStringView name) {
    // The prefix holds no dot, so it cannot overlap the extension: a name passing both tests has
    // at least 13 + 11 characters and the slice length is never negative. A full name has 37,
    // leaving 13 for the stamp.
    return name.startsWith(kBackupPrefix) && name.endsWith(kBackupExtension) &&
           isStamp(name.sliced(kBackupPrefix.size(), name.size() - kBackupPrefix.size() - kBackupExtension.size()));
}

bool isPartialBackupFileName(QStringView name) {
    return name.endsWith(kPartialSuffix) && isBackupFileName(name.chopped(kPartialSuffix.size()));
}

bool isOldBackupFolderName(QStringView name) {
    // Everything after the prefix must be the stamp, so a name with the backup extension does not
    // match.
    return name.startsWith(kBackupPrefix) && isStamp(name.sliced(kBackupPrefix.size()));
}

QString isoUtc(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

QString backupSummary(const BackupRunRecord& record) {
    QString summary = tesra::text::counted(record.items, u"item", u"items") + QStringLiteral(", ") +
                      tesra::text::counted(record.blobs, u"file", u"files");
    if (record.skippedBlobs > 0) summary += QStringLiteral(" · %1 not on this device").arg(record.skippedBlobs);
    return summary;
}

} // namespace tesra::backup
