#pragma once

#include "data/repo/tesra_repo.h"

#include <QCoroTask>
#include <QStringList>

namespace tesra::ui::dialogs {

// The files of one pick that fit, read, and how many were left out.
struct FileIntake {
    QList<repo::PickedFile> accepted; // name, no MIME type, bytes; in the order picked
    int skipped = 0;
};

// Goes through the picked paths in order with a running total that starts at `alreadyBytes`: a path that is not
// a regular file, or whose size would take the total past `limit`, is skipped without being read; a file that
// reaches the limit exactly still fits, and a smaller file after a skipped one can. Files that fit are read off
// the UI thread; one that cannot be read, or that changed size since it was measured, is skipped too.
[[nodiscard]] QCoro::Task<FileIntake> takeInFiles(QStringList paths, qint64 alreadyBytes, qint64 limit);

// "1 file skipped, over the 100.0 MB limit", "3 files skipped, ..."; none when nothing was skipped.
[[nodiscard]] std::optional<QString> skippedFilesMessage(int skipped, qint64 limit);

} // namespace tesra::ui::dialogs
