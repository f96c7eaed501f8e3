#pragma once

#include "data/backup/backup_records.h"

#include <QDateTime>
#include <QString>

namespace tesra::backup {

// "tesra-backup-YYYYMMDD-HHMM.tesravault" of a local time: the names sort in time order.
[[nodiscard]] QString backupFileName(const QDateTime& local);
// "tesra-export-YYYYMMDD-HHMM".
[[nodiscard]] QString exportFolderName(const QDateTime& local);
// Exactly the form backupFileName writes; pruning touches nothing else.
[[nodiscard]] bool isBackupFileName(QStringView name);
// What a backup file's name carries while it is being written.
inline constexpr QStringView kPartialSuffix = u".partial";
// A backup file's name followed by ".partial": a backup still being written, or left unfinished.
[[nodiscard]] bool isPartialBackupFileName(QStringView name);
// The folder form of backups written by earlier versions ("tesra-backup-YYYYMMDD-HHMM").
[[nodiscard]] bool isOldBackupFolderName(QStringView name);
// ISO-8601 UTC with milliseconds and "Z", as headers, manifests and exports carry it.
[[nodiscard]] QString isoUtc(const QDateTime& time);
// "14 items, 3 files · 2 not on this device" (the last part only when some blob was missing).
[[nodiscard]] QString backupSummary(const BackupRunRecord& record);

} // namespace tesra::backup
